#pragma once

#include <QWidget>

class CMibNodeWrapper;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The selected node's details: description, OID, status, type, access,
// default value, and its enumerations, indexes or ranges.
class CMibDetailView : public QWidget {
    Q_OBJECT
public:
    explicit CMibDetailView(QWidget* parent = nullptr);
    void ShowNode(CMibNodeWrapper* node);

    QString Description() const;
    QString Oid() const;
    QString Status() const;
    QString Type() const;
    QString Access() const;
    QString DefaultValue() const;
    QString ValueList() const;
    QString ValueLabel() const;

private:
    CMibNodeWrapper* m_node = nullptr;
    QPlainTextEdit* m_description;
    QLineEdit* m_oid;
    QLineEdit* m_status;
    QLineEdit* m_type;
    QLineEdit* m_access;
    QLineEdit* m_default;
    QPlainTextEdit* m_values;
    QLabel* m_valueLabel;
};
