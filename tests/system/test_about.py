"""Help > About shows the About box over a disabled main window; Enter closes it."""

import unittest

import fernx


class AboutJourney(fernx.JourneyTest):
    CASES = [("keys", "keys"), ("mouse", "mouse")]  # name, how Help > About is chosen

    def test_about_opens_from_help_and_closes_with_enter(self):
        for name, how in self.CASES:
            with self.subTest(name), self.start() as app:
                if how == "keys":
                    app.key("alt+h", "a")
                else:
                    app.click(("menu item", "Help"))
                    app.click(("menu item", "Help"), ("menu item", "About"))
                app.wait_window("About")
                tree = app.tree()
                labels = app.labels(window="About", tree=tree)
                self.assertIn("Ferncastle", labels)
                self.assertIn("Version 3.0", labels)
                main = [w for w in tree if w["name"] == fernx.TITLE][0]
                self.assertFalse(main["enabled"], "the main window takes input")
                app.key("Return")
                app.wait_window("About", gone=True)
                fernx.wait_for("the main window to take input again", lambda: [
                    w for w in app.tree() if w["name"] == fernx.TITLE][0]["enabled"])
                app.close_window()


if __name__ == "__main__":
    unittest.main()
