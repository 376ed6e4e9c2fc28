"""Total Balance from the checkbook grid's right-click menu: closing the window saves the
new balance, File > Exit drops it."""

import unittest

import fernx


class BalanceJourney(fernx.JourneyTest):
    # name, how the program is ended, the last row's balance in the file afterwards
    CASES = [
        ("close_saves", "alt+F4", 1363.49),  # 1381.98 before it, less 18.49 paid
        ("exit_drops", "exit", None),
    ]

    def test_total_balance_from_the_popup_menu(self):
        for name, end, stored in self.CASES:
            with self.subTest(name), self.start() as app:
                app.focus_grid()
                app.key("ctrl+End", "End")  # the last row's Balance cell
                # The cell editor lies on the current cell: its place is the cell's.
                app.key("F2")
                cell = app.wait_shown(("text", None))
                app.key("Escape")
                x, y, w, h = cell["extents"]
                shown = app.windows()
                app.click_at(x + w // 2, y + h // 2, button=3)
                app.wait_new_window(shown)
                app.key("Down", "Return")  # its one command, Total Balance
                if end == "exit":
                    app.key("alt+f", "x")
                    app.expect_exit_ok()
                else:
                    app.close_window()
                self.assertEqual(app.rows("checkbk.db", "SELECT Balance FROM checkbook "
                                                        "WHERE Number = 1044"), [(stored,)])


if __name__ == "__main__":
    unittest.main()
