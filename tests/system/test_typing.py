"""Typing into the grids as a person does, then closing the window: the file holds it."""

import string
import unittest

import fernx

MIXED = "Hello, World! 42 (A&B)"


class TypingJourney(fernx.JourneyTest):
    # grid tab, table file, the text column's place and name, the money column's place and
    # name, the table and its first row's key column
    GRIDS = [
        ("CHECKBOOK", "checkbk.db", "checkbook", 2, "Description", 3, "payment"),
        ("EXPENSES", "expenses.DB", "expenses", 0, "Item", 1, "Amount"),
    ]

    def test_text_and_amount_typed_in_each_grid_are_saved(self):
        amount = "12" + self.decimal_point() + "34"
        for tab, file, table, text_col, text_name, money_col, money_name in self.GRIDS:
            with self.subTest(grid=tab), self.start() as app:
                before = app.rows(file, f"SELECT rowid FROM {table} ORDER BY rowid")
                app.click_tab(tab)
                app.focus_grid()
                app.key("ctrl+Home", "Home")
                app.key(*["Right"] * text_col)
                app.type(MIXED)
                app.key("Tab")
                app.key(*["Right"] * (money_col - text_col - 1))
                app.type(amount)
                # Ctrl+End from the cell being typed into posts the row; the moves after it
                # must not change what was typed.
                app.key("ctrl+End", "ctrl+Home", "Down", "Tab", "shift+Tab", "Up", "Left")
                app.close_window()
                first = before[0][0]
                self.assertEqual(
                    app.rows(file, f'SELECT "{text_name}", "{money_name}" FROM {table} '
                                   "WHERE rowid = ?", (first,)),
                    [(MIXED, 12.34)])
                self.assertEqual(app.rows(file, f"SELECT rowid FROM {table} ORDER BY rowid"),
                                 before)

    def test_all_printable_ascii_in_every_text_cell_is_saved(self):
        printable = "".join(c for c in string.printable if c.isprintable())
        # grid tab, table file, table, text column's place, name and size
        cells = [("CHECKBOOK", "checkbk.db", "checkbook", 2, "Description", 40),
                 ("EXPENSES", "expenses.DB", "expenses", 0, "Item", 30)]
        for tab, file, table, col, name, size in cells:
            chunks = [printable[i:i + size] for i in range(0, len(printable), size)]
            with self.subTest(grid=tab), self.start() as app:
                app.click_tab(tab)
                app.focus_grid()
                app.key("ctrl+Home", "Home")
                app.key(*["Right"] * col)
                for chunk in chunks:
                    app.type(chunk)
                    app.key("Down")
                app.close_window()
                got = [r[0] for r in app.rows(
                    file, f'SELECT "{name}" FROM {table} ORDER BY rowid LIMIT ?', (len(chunks),))]
                self.assertEqual(got, chunks)


if __name__ == "__main__":
    unittest.main()
