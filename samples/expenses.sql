-- This month's bills. Additional income can be entered as a negative amount.
CREATE TABLE expenses (
  "Item"   ALPHA(30),
  "Amount" CURRENCY,
  "Paid"   LOGICAL,
  "Payon"  DATE
);
INSERT INTO expenses VALUES ('Rent',               850.00, 1, '2026-12-01');
INSERT INTO expenses VALUES ('Electricity',         74.32, 0, '2026-12-19');
INSERT INTO expenses VALUES ('Water',               42.15, 1, '2026-12-08');
INSERT INTO expenses VALUES ('Phone and internet',  65.00, 0, '2026-12-21');
INSERT INTO expenses VALUES ('Car insurance',      112.50, 0, '2026-12-24');
INSERT INTO expenses VALUES ('Groceries',          300.00, 0, '2026-12-31');
INSERT INTO expenses VALUES ('Birthday gift money', -40.00, 0, '2026-12-20');
