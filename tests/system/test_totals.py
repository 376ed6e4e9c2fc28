"""Each Total button, by its Alt key and by the mouse: the labels beside them show the sums."""

import unittest

import fernx

# The last checkbook row gets a balance, so that box 2 has one to show.
FIXTURE = {"checkbk.db": "UPDATE checkbook SET Balance = 1363.49 WHERE Number = 1044;"}
# Labels by the box (group) around them; the EXPENSES page's one is in its only frame.
EXPTOTAL = ("frame", None)
BOX = {n: ("panel", n) for n in "1234"}
UNPAID = "511.82"  # 74.32 + 65.00 + 112.50 + 300.00 - 40.00, the rows not paid

# name, page, how (a key chord, or "mouse"), the buttons' boxes in order, labels expected
CASES = [
    ("expenses_alt_t", "EXPENSES", "alt+t", [EXPTOTAL],
     {EXPTOTAL: UNPAID, BOX["3"]: UNPAID}),
    ("expenses_mouse", "EXPENSES", "mouse", [EXPTOTAL],
     {EXPTOTAL: UNPAID, BOX["3"]: UNPAID}),
    ("box3_alt_o", "INCOME", "alt+o", [BOX["3"]], {BOX["3"]: UNPAID, EXPTOTAL: UNPAID}),
    ("box3_mouse", "INCOME", "mouse", [BOX["3"]], {BOX["3"]: UNPAID, EXPTOTAL: UNPAID}),
    ("box2_alt_l", "INCOME", "alt+l", [BOX["2"]], {BOX["2"]: "1363.49"}),
    ("box2_mouse", "INCOME", "mouse", [BOX["2"]], {BOX["2"]: "1363.49"}),
    # Alt+T on the INCOME page is box 4's, not the EXPENSES page's.
    ("box4_alt_t", "INCOME", "alt+t", [BOX["4"]], {BOX["4"]: "1180.40", EXPTOTAL: "$ 0.00"}),
    ("box4_mouse", "INCOME", "mouse", [BOX["4"]], {BOX["4"]: "1180.40"}),
    # 1180.40 to come + 1363.49 in the checkbook - 511.82 unpaid
    ("boxes_2_3_4_mouse", "INCOME", "mouse", [BOX["2"], BOX["3"], BOX["4"]],
     {BOX["2"]: "1363.49", BOX["3"]: UNPAID, BOX["4"]: "2032.07"}),
]


class TotalsJourney(fernx.JourneyTest):
    def test_each_total_button_by_key_and_mouse(self):
        for name, page, how, boxes, expected in CASES:
            with self.subTest(name), self.start(sql=FIXTURE) as app:
                app.click_tab(page)
                for box in boxes:
                    if how == "mouse":
                        app.click(box, ("push button", "Total"))
                    else:
                        app.key(how)
                    # Each button's label shows its sum before the next button is pressed.
                    app.wait_label(expected[box], box)
                tree = app.tree()
                for path, text in expected.items():
                    self.assertEqual(app.label(path, tree=tree), text, path)
                if BOX["4"] in boxes:
                    # Box 4's label of the pay to come, beside the PayCheck box.
                    self.assertEqual(app.labels(BOX["1"], tree=tree)[2], "1180.40")
                app.close_window()

    def test_box4_by_mouse_uses_the_typed_paycheck_and_alt_t_the_stored_one(self):
        # name, how, pay to come shown, wage stored after the save that box 4 runs
        cases = [("mouse", "mouse", "500.00", 500.0), ("alt_t", "alt+t", "1180.40", 500.0)]
        for name, how, shown, stored in cases:
            with self.subTest(name), self.start() as app:
                app.click_tab("INCOME")
                app.click(BOX["1"], ("text", None))  # the first edit box: the paycheck
                app.key("ctrl+a")
                app.type("500")
                if how == "mouse":
                    app.click(BOX["4"], ("push button", "Total"))
                else:
                    app.key(how)
                app.wait_label(shown, BOX["4"])
                self.assertEqual(app.labels(BOX["1"])[2], shown)
                # Box 4 has saved: File > Exit drops nothing that the file still lacks.
                app.key("alt+f", "x")
                app.expect_exit_ok()
                self.assertEqual(app.rows("income.db", "SELECT Wage FROM income"), [(stored,)])


if __name__ == "__main__":
    unittest.main()
