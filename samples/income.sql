-- The paycheck amount and how many paychecks are still to come this month: one row.
CREATE TABLE income (
  "Wage"       CURRENCY,
  "Checksleft" SMALLINT
);
INSERT INTO income VALUES (1180.40, 1);
