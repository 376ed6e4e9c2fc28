// The data-aware edit box: display and edit text of its field, typed-text rules, Esc, and
// handing the text to the field when the box is left.
#include "platform/ui/dbedit.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/application.h"
#include "platform/ui/displaytext.h"
#include "platform/ui/message.h"

namespace ui {

class DbEdit::Link : public db::DataLink {
 public:
  explicit Link(DbEdit& edit) : edit_(edit) {}
  void ActiveChanged() override { edit_.Refresh(); }
  void EditingChanged() override { edit_.Refresh(); }
  void DataSetChanged() override { edit_.Refresh(); }
  void DataSetScrolled(int) override { edit_.Refresh(); }
  void RecordChanged(db::Field* field) override {
    if (field == nullptr || field == edit_.Field()) edit_.Refresh();
  }
  void UpdateData() override { edit_.UpdateRecord(); }
  void FocusControl(db::Field& field) override {
    if (&field == edit_.Field() && edit_.isVisible() && edit_.isEnabled()) edit_.setFocus();
  }

 private:
  DbEdit& edit_;
};

DbEdit::DbEdit(QWidget* parent) : QLineEdit(parent), link_(std::make_unique<Link>(*this)) {
  connect(this, &QLineEdit::textEdited, this, [this] { OnTextEdited(); });
}

DbEdit::~DbEdit() { link_->SetSource(nullptr); }

db::DataSource* DbEdit::DataSource() const { return link_->Source(); }

void DbEdit::SetDataSource(db::DataSource* source) {
  link_->SetSource(source);
  modified_ = false;
  Refresh();
}

void DbEdit::SetDataField(const QString& name) {
  dataField_ = name;
  modified_ = false;
  Refresh();
}

db::Field* DbEdit::Field() const {
  if (!link_->Active() || dataField_.isEmpty()) return nullptr;
  return link_->DataSet()->FindField(dataField_.toStdString());
}

void DbEdit::Refresh() {
  if (modified_) return;
  const db::Field* field = Field();
  QString text;
  if (field != nullptr) {
    text = hasFocus() ? EditText(*field) : DisplayText(*field);
    setMaxLength(EditMaxLength(*field));
  }
  refreshing_ = true;
  setText(text);
  refreshing_ = false;
}

void DbEdit::Reset() {
  modified_ = false;
  Refresh();
  selectAll();
}

bool DbEdit::BeginEdit() {
  db::Field* field = Field();
  if (field == nullptr || isReadOnly()) return false;
  if (field->DataSet().State() == db::DataSetState::Edit ||
      field->DataSet().State() == db::DataSetState::Insert) {
    return true;
  }
  // Edit reads the row afresh and tells the links; what the user is typing must survive.
  return Guarded([this] { DataSource()->Edit(); });
}

void DbEdit::UpdateRecord() {
  if (!modified_) return;
  db::Field* field = Field();
  if (field == nullptr) return;
  field->SetAsString(FieldTextFromEdit(field->Kind(), text()));
  modified_ = false;
  Refresh();
}

void DbEdit::OnTextEdited() {
  // Typing that did not come through keyPressEvent (paste from the context menu, a drop).
  if (refreshing_ || modified_) {
    modified_ = true;
    return;
  }
  const QString typed = text();
  if (!BeginEdit()) {
    Refresh();
    return;
  }
  modified_ = true;
  if (text() != typed) setText(typed);
}

void DbEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    Reset();
    return;
  }
  db::Field* field = Field();
  const QString typed = event->text();
  const bool printable = IsPrintable(typed);
  const bool changes = printable || event->key() == Qt::Key_Backspace ||
                       event->key() == Qt::Key_Delete || event->matches(QKeySequence::Paste) ||
                       event->matches(QKeySequence::Cut);
  if (field != nullptr && printable && !AcceptsText(*field, typed)) {
    Beep();
    return;
  }
  if (field != nullptr && changes && !isReadOnly()) {
    if (!modified_) {
      const QString before = text();
      const int cursor = cursorPosition();
      const bool hadSelection = hasSelectedText();
      const int selStart = selectionStart();
      const int selLength = selectedText().size();
      if (!BeginEdit()) return;
      // Edit has shown the row read afresh; put the caret back where the user had it.
      if (text() != before) {
        refreshing_ = true;
        setText(before);
        refreshing_ = false;
      }
      if (hadSelection) {
        setSelection(selStart, selLength);
      } else {
        setCursorPosition(cursor);
      }
      modified_ = true;
    }
  }
  QLineEdit::keyPressEvent(event);
}

void DbEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  if (!modified_) {
    Refresh();
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
        event->reason() == Qt::ShortcutFocusReason) {
      selectAll();
    }
  }
}

void DbEdit::focusOutEvent(QFocusEvent* event) {
  // Only leaving for another control of the window hands the text over; a menu or another
  // window taking the focus for a while does not.
  const bool leaves =
      event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
  if (leaves && !leaving_) {
    leaving_ = true;
    bool ok = true;
    try {
      UpdateRecord();
    } catch (const std::exception& e) {
      ok = false;
      selectAll();
      setFocus(Qt::OtherFocusReason);
      App().HandleException(e);
    }
    leaving_ = false;
    if (!ok) return;  // the focus is back here; the box stays as it was being edited
  }
  QLineEdit::focusOutEvent(event);
  if (!modified_) Refresh();
}

}  // namespace ui
