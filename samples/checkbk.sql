-- The checkbook register. Deposits are entered as negative amounts: the running balance
-- takes both the payment and the deposit off the balance of the row before.
CREATE TABLE checkbook (
  "Date"        DATE,
  "Number"      INTEGER,
  "Description" ALPHA(40),
  "payment"     CURRENCY,
  "deposit"     CURRENCY,
  "Balance"     CURRENCY
);
INSERT INTO checkbook VALUES ('2026-12-01', NULL, 'Opening balance',       NULL,     NULL,  1250.00);
INSERT INTO checkbook VALUES ('2026-12-01', 1041, 'Riverside Apartments',  850.00,   NULL,   400.00);
INSERT INTO checkbook VALUES ('2026-12-03', NULL, 'Paycheck',              NULL,  -1180.40,  1580.40);
INSERT INTO checkbook VALUES ('2026-12-04', 1042, 'Hillcrest Grocery',     96.27,    NULL,  1484.13);
INSERT INTO checkbook VALUES ('2026-12-08', 1043, 'County Water Utility',  42.15,    NULL,  1441.98);
INSERT INTO checkbook VALUES ('2026-12-11', NULL, 'ATM withdrawal',        60.00,    NULL,  1381.98);
INSERT INTO checkbook VALUES ('2026-12-15', 1044, 'Northgate Pharmacy',    18.49,    NULL,  NULL);
