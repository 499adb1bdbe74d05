#pragma once

#include <QWidget>

#include <memory>

namespace Ui
{
class SearchParametersEditor;
}

// The two options of a filter's keyword search. The filter window owns one as a popup
// under its search field; the options keep their state between openings.
class SearchParametersEditor : public QWidget
{
    Q_OBJECT
public:
    explicit SearchParametersEditor(QWidget *parent = nullptr);
    ~SearchParametersEditor() override;

    void setCaseSensitive(bool on);
    void setWholeWord(bool on);
    bool isCaseSensitive() const;
    bool isWholeWord() const;

Q_SIGNALS:
    // Either option was ticked or unticked, by the user or by the setters.
    void changed();

private:
    std::unique_ptr<Ui::SearchParametersEditor> ui;
};
