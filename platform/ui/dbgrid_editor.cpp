// DbGrid's in-place editor: a line edit laid over the current cell, opened by typing, F2,
// Enter or a click, whose text goes to the field when it is handed over.
#include <QLineEdit>

#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/ui/application.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/displaytext.h"
#include "platform/ui/message.h"

namespace ui {

QRect DbGrid::EditorRect() {
  EnsureRows();
  if (rows_.empty() || selected_ < 0) return {};
  QRect cell = CellRect(currentRow_, selected_).adjusted(0, 0, -1, -1);
  const int indicator = IndicatorWidth();
  if (cell.left() < indicator) cell.setLeft(indicator);
  return cell;
}

bool DbGrid::EditorMode() const { return editor_->isVisible(); }

void DbGrid::SetEditorMode(bool on) {
  if (!on) {
    if (editor_->hasFocus()) setFocus(Qt::OtherFocusReason);
    editor_->hide();
    return;
  }
  if (!Active() || SelectedField() == nullptr) return;
  editorStale_ = true;
  editor_->show();
  SyncEditor();
  if (FocusInside() || hasFocus()) editor_->setFocus(Qt::OtherFocusReason);
}

void DbGrid::SyncEditor() {
  if (!editor_->isVisible() || !editorStale_) return;
  editorStale_ = false;
  const QRect r = EditorRect();
  db::Field* field = SelectedField();
  if (!r.isValid() || field == nullptr) {
    const bool had = editor_->hasFocus();
    editor_->hide();
    if (had) setFocus(Qt::OtherFocusReason);
    return;
  }
  const bool numeric = IsNumeric(field->Kind());
  editor_->setFont(font());
  editor_->setAlignment(numeric ? Qt::AlignRight : Qt::AlignLeft);
  editor_->setMaxLength(EditMaxLength(*field));
  if (!editorModified_) {
    settingEditor_ = true;
    editor_->setText(EditText(*field));
    settingEditor_ = false;
  }
  // A number wider than its cell: the editor grows to the left over the cells beside it, so
  // the whole value shows (a line edit would scroll its leading digits out of sight).
  QRect place = r;
  if (numeric) {
    constexpr int kMargins = 6;  // the line edit's own, and room for the cursor
    const int needed = editor_->fontMetrics().horizontalAdvance(editor_->text()) + kMargins;
    if (needed > place.width()) place.setLeft(std::max(IndicatorWidth(), r.right() + 1 - needed));
  }
  editor_->setGeometry(place);
  if (!editorModified_) {
    settingEditor_ = true;
    editor_->selectAll();
    settingEditor_ = false;
  }
}

void DbGrid::HandOver() {
  if (!editorModified_) return;
  db::Field* field = SelectedField();
  if (field == nullptr) return;
  field->SetAsString(FieldTextFromEdit(field->Kind(), editor_->text()));
  editorModified_ = false;
  editorStale_ = true;
}

bool DbGrid::CanEditField() const {
  const db::Table* t = Table();
  return (options_ & dgEditing) && !readOnly_ && t != nullptr && SelectedField() != nullptr;
}

bool DbGrid::BeginEdit() {
  if (!CanEditField()) return false;
  db::Table* t = Table();
  if (t->State() == db::DataSetState::Edit || t->State() == db::DataSetState::Insert) return true;
  const bool ok = Guarded([this] { DataSource()->Edit(); });
  return ok && (t->State() == db::DataSetState::Edit || t->State() == db::DataSetState::Insert);
}

void DbGrid::TypeIntoCell(const QString& text) {
  db::Field* field = SelectedField();
  if (!CanEditField() || field == nullptr) return;
  if (!AcceptsText(*field, text)) {
    Beep();
    return;
  }
  if (!BeginEdit()) return;
  SetEditorMode(true);
  SyncEditor();
  settingEditor_ = true;
  editor_->setText(text);
  settingEditor_ = false;
  editorModified_ = true;
  editor_->setFocus(Qt::OtherFocusReason);
}

}  // namespace ui
