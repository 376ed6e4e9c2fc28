"""Alt+F, Alt+E and Alt+H open their menus, and Alt+C runs the Calculator, from a grid with
the focus, also while its cell editor is open."""

import os
import unittest

import fernx

# name, key, the menu bar's item whose menu opens (None: the command runs instead), editor
CASES = [
    (f"{key}{'_editor' if editor else ''}", key, item, editor)
    for key, item in [("alt+f", "File"), ("alt+e", "Edit"), ("alt+c", None), ("alt+h", "Help")]
    for editor in (False, True)
]


class MenusJourney(fernx.JourneyTest):
    def test_alt_keys_open_the_menus_from_a_grid(self):
        for name, key, item, editor in CASES:
            with self.subTest(name), self.start() as app:
                app.focus_grid()
                app.key("ctrl+Home", "Right", "Right")  # Description
                if editor:
                    app.type("Typed")
                app.key(key)
                if item is None:
                    marker = os.path.join(app.work, "calc-started")
                    fernx.wait_for("the calculator to start", lambda: os.path.exists(marker))
                else:
                    menu = app.wait_shown(("menu item", item), ("popup menu", None))
                    self.assertGreater(menu["extents"][3], 0)
                    app.key("Escape")
                    fernx.wait_for("the menu to close", lambda: not any(
                        m["showing"] for m in app.find_all(("menu item", item),
                                                           ("popup menu", None))))
                app.close_window()
                got = app.rows("checkbk.db", "SELECT Description FROM checkbook WHERE rowid = 1")
                self.assertEqual(got, [("Typed" if editor else "Opening balance",)])


if __name__ == "__main__":
    unittest.main()
