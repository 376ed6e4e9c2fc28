"""Ctrl+Del in a grid asks "Delete record?": OK deletes the current row, Cancel keeps it."""

import unittest

import fernx


class DeleteJourney(fernx.JourneyTest):
    # name, page, table file, table, text column, with the cell editor open, answer, deleted
    CASES = [
        ("checkbook_ok", "CHECKBOOK", "checkbk.db", "checkbook", "Description", False, "OK",
         True),
        ("checkbook_cancel", "CHECKBOOK", "checkbk.db", "checkbook", "Description", False,
         "Cancel", False),
        ("checkbook_editor_ok", "CHECKBOOK", "checkbk.db", "checkbook", "Description", True,
         "OK", True),
        ("expenses_editor_cancel", "EXPENSES", "expenses.DB", "expenses", "Item", True,
         "Cancel", False),
    ]

    def test_ctrl_del_asks_and_answers(self):
        for name, page, file, table, column, editor, answer, deleted in self.CASES:
            with self.subTest(name), self.start() as app:
                rows = app.rows(file, f'SELECT rowid, "{column}" FROM {table} ORDER BY rowid')
                app.click_tab(page)
                app.focus_grid()
                app.key("ctrl+Home", "Down")  # the second row
                if editor:
                    app.key("F2")
                    app.wait_shown(("text", None))
                app.key("ctrl+Delete")
                app.wait_window("Confirm")
                self.assertEqual(app.labels(window="Confirm"), ["Delete record?"])
                app.click(("push button", answer), window="Confirm")
                app.wait_window("Confirm", gone=True)
                app.close_window()
                expected = [r for r in rows if r != rows[1]] if deleted else rows
                self.assertEqual(
                    app.rows(file, f'SELECT rowid, "{column}" FROM {table} ORDER BY rowid'),
                    expected)


if __name__ == "__main__":
    unittest.main()
