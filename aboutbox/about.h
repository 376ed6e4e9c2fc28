// The About box: product name, version, maker, the maker's mail and web links and a Close
// button. Each Help > About builds a new box (CreateForm); it shows itself, modeless, centred,
// disables the main window while it is open and enables it again when closed. A closed box is
// hidden and stays with the application until the program ends.
#pragma once

#include "platform/ui/form.h"
#include "ui_about.h"

class URL;

class Taboutform1 : public ui::Form, public Ui::Taboutform1 {
  Q_OBJECT

 public:
  Taboutform1();

  // Components from about.ui (Label1, Label5, Label6, BitBtn1, Label7), then these two.
  URL* URL1 = nullptr;
  URL* URL2 = nullptr;

  void BitBtn1Click();
  void FormActivate();
  void FormClose(ui::CloseAction& Action);

 private:
  void LoadLinks();
  void Connections();
};

// The most recently created box; null until the first, and again when building one failed.
extern Taboutform1* aboutform1;
