// The About box's window: loads its form, applies the hyperlink labels' stored properties in
// their stored order, and disables the main window while it is open.
#include "aboutbox/about.h"

#include <QPalette>
#include <QVariant>
#include <utility>
#include <vector>

#include "aboutbox/url1.h"
#include "platform/ui/application.h"

Taboutform1* aboutform1 = nullptr;

namespace {

// The maker's addresses: reserved example names, so nothing leads to a real mailbox or site.
const QString kMailAddress = QStringLiteral("support@quillmere.example");
const QString kWebAddress = QStringLiteral("www.quillmere.example");

using StoredProperties = std::vector<std::pair<QString, QVariant>>;

// A hyperlink label's properties as the form definition stores them: the base's first, then
// the label's own in the order the class publishes them. Loading applies them in this order
// through their writers, and the result depends on it.
StoredProperties LinkDefinition(int left, int top, int width, const QString& address,
                                TkyLinkType linkType) {
  return {
      {"Left", left},
      {"Top", top},
      {"Width", width},
      {"Height", 13},
      {"Hint", address},
      {"LinkFont.Charset", DEFAULT_CHARSET},
      {"LinkFont.Color", clBlue},
      {"LinkFont.Height", -11},
      {"LinkFont.Name", "MS Sans Serif"},
      {"LinkFont.Style", fsUnderline},
      {"PassiveFont.Charset", DEFAULT_CHARSET},
      {"PassiveFont.Color", clWindowText},
      {"PassiveFont.Height", -11},
      {"PassiveFont.Name", "MS Sans Serif"},
      {"PassiveFont.Style", 0},
      {"Caption", address},
      {"URL", address},
      {"URLAsHint", true},
      {"ShowPrefix", false},
      {"LabelType", static_cast<int>(TkyLabelType::Auto)},
      {"LinkType", static_cast<int>(linkType)},
  };
}

URL* LoadLink(QWidget* form, const QString& name, const StoredProperties& stored) {
  auto* label = new URL(form);
  label->setObjectName(name);
  for (const auto& [property, value] : stored) label->SetStoredProperty(property, value);
  label->Loaded();
  return label;
}

}  // namespace

Taboutform1::Taboutform1() {
  setupUi(this);
  // Label5 keeps a font of its own: the form's face and size, in black.
  QPalette black = Label5->palette();
  black.setColor(QPalette::WindowText, ColorToQColor(clBlack));
  Label5->setPalette(black);

  // An error from a link's handler check leaves the constructor here; the widgets made so far
  // go with the half-built form, which was never shown.
  LoadLinks();

  SetBorderStyle(ui::BorderStyle::Single);
  SetBorderIcons(0);
  SetPosition(ui::FormPosition::ScreenCenter);
  ApplyDesignMetrics(ui::kDesignPixelsPerInch, ui::kDesignTextHeight);
  SetClientSize(294, 193);
  Connections();

  // The box belongs to the application, but stays above the main window that it disables,
  // also when that window is clicked.
  SetOwner(ui::App().MainForm());

  // Visible in the definition: the box shows itself once built and becomes the active window.
  show();
  activateWindow();
  raise();
}

void Taboutform1::LoadLinks() {
  URL1 = LoadLink(this, QStringLiteral("URL1"),
                  LinkDefinition(72, 64, 149, kMailAddress, TkyLinkType::mailto));
  URL2 = LoadLink(this, QStringLiteral("URL2"),
                  LinkDefinition(76, 84, 143, kWebAddress, TkyLinkType::http));
}

void Taboutform1::Connections() {
  OnActivate = [this] { FormActivate(); };
  OnClose = [this](ui::CloseAction& action) { FormClose(action); };
  ui::Connect(BitBtn1, &QAbstractButton::clicked, this, [this] { BitBtn1Click(); });
}

void Taboutform1::BitBtn1Click() { aboutform1->Close(); }

void Taboutform1::FormActivate() {
  if (ui::Form* main = ui::App().MainForm(); main && main != this) main->setEnabled(false);
}

void Taboutform1::FormClose(ui::CloseAction&) {
  if (ui::Form* main = ui::App().MainForm(); main && main != this) main->setEnabled(true);
}
