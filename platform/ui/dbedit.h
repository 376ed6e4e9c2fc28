// DbEdit: the data-aware edit box. Bound to a data source and a field (DataField, found by
// name without regard to case), it shows the field of the table object's current row: the
// display text while it does not have the focus, the edit text while it has.
//
// Typing puts the table object into edit state (DataSource::Edit, which inserts on a table
// that shows no rows); a character the field cannot hold is refused with a beep; Esc brings
// the field's text back. Leaving the box hands the text to the field (and so does a post,
// through UpdateData); a text the field refuses shows the error and keeps the focus here.
#pragma once

#include <QLineEdit>
#include <memory>

namespace db {
class DataSource;
class Field;
}  // namespace db

namespace ui {

class DbEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit DbEdit(QWidget* parent = nullptr);
  ~DbEdit() override;

  db::DataSource* DataSource() const;
  void SetDataSource(db::DataSource* source);
  QString DataField() const { return dataField_; }
  void SetDataField(const QString& name);
  // The bound field, or nullptr while the table is closed or has no field of that name.
  db::Field* Field() const;

  // Whether the box holds typed text that has not reached the field yet.
  bool Modified() const { return modified_; }
  // Hands typed text to the field; throws what the field throws.
  void UpdateRecord();
  // Shows the field's text again, dropping what was typed.
  void Reset();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  class Link;
  friend class Link;
  void Refresh();
  bool BeginEdit();
  void OnTextEdited();

  std::unique_ptr<Link> link_;
  QString dataField_;
  bool modified_ = false;
  bool refreshing_ = false;
  bool leaving_ = false;
};

}  // namespace ui
