"""No modifier, function key or chord ends the program: not in a grid, not in a cell being
typed into, not in the INCOME page's edit boxes."""

import unittest

import fernx

# Caps Lock twice, so that the typing after it is as before.
KEYS = (["shift", "ctrl", "alt", "Caps_Lock", "Caps_Lock", "super"]
        + [f"F{n}" for n in range(1, 13)]
        + ["ctrl+shift", "alt+shift", "ctrl+alt", "super+shift", "shift+F1", "ctrl+F12",
           "ctrl+shift+F5"])


class KeysJourney(fernx.JourneyTest):
    # name, page, where (None: the grid's first text cell), text typed before the keys, and
    # the file's row that shows the text survived them (Alt alone may leave the menu bar
    # with the keyboard, so nothing is typed after them)
    PLACES = [
        ("grid", "CHECKBOOK", None, None,
         ("checkbk.db", "SELECT Description FROM checkbook WHERE rowid = 1", "Opening balance")),
        ("cell_editor", "CHECKBOOK", None, "Keys",
         ("checkbk.db", "SELECT Description FROM checkbook WHERE rowid = 1", "Keys")),
        ("expenses_cell_editor", "EXPENSES", None, "Keys",
         ("expenses.DB", "SELECT Item FROM expenses WHERE rowid = 1", "Keys")),
        ("wage_box", "INCOME", ("panel", "1"), "75",
         ("income.db", "SELECT Wage FROM income", 75)),
    ]

    def test_no_key_ends_the_program(self):
        for name, page, box, text, (file, sql, stored) in self.PLACES:
            with self.subTest(name), self.start() as app:
                app.click_tab(page)
                if box is None:
                    app.focus_grid()
                    app.key("ctrl+Home", "Home")
                    if page == "CHECKBOOK":
                        app.key("Right", "Right")
                else:
                    app.click(box, ("text", None))
                    app.key("ctrl+a")
                if text:
                    app.type(text)
                for key in KEYS:
                    with self.subTest(key=key):
                        app.key(key)
                        app.ping()
                app.close_window()
                self.assertEqual(app.rows(file, sql), [(stored,)])


if __name__ == "__main__":
    unittest.main()
