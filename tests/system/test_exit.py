"""File > Exit ends the program at once: a half-typed cell or box is not saved."""

import unittest

import fernx

TABLES = {"checkbk.db": "checkbook", "expenses.DB": "expenses", "income.db": "income"}


class ExitJourney(fernx.JourneyTest):
    # name, page, where to type (None: the grid's first cell), what, how to choose Exit
    CASES = [
        ("checkbook_keys", "CHECKBOOK", None, "Half typed", "keys"),
        ("expenses_mouse", "EXPENSES", None, "Half typed", "mouse"),
        ("wage_keys", "INCOME", ("panel", "1"), "999", "keys"),
    ]

    def dump(self, app):
        return {f: app.rows(f, f"SELECT * FROM {t} ORDER BY rowid") for f, t in TABLES.items()}

    def test_exit_drops_what_is_half_typed(self):
        for name, page, box, text, how in self.CASES:
            with self.subTest(name), self.start() as app:
                before = self.dump(app)
                app.click_tab(page)
                if box is None:
                    app.focus_grid()
                    app.key("ctrl+Home", "Home", "Right", "Right")
                else:
                    app.click(box, ("text", None))
                    app.key("ctrl+a")
                app.type(text)
                if how == "keys":
                    app.key("alt+f", "x")
                else:
                    app.click(("menu item", "File"))
                    app.click(("menu item", "File"), ("menu item", "Exit"))
                app.expect_exit_ok()
                self.assertEqual(self.dump(app), before)


if __name__ == "__main__":
    unittest.main()
