#pragma once
// ListBoxEx: the list of registered applications, one row of 36 pixels per
// application: the icon the desktop shows for its program at the top-left
// corner (none when no desktop entry names the program) and the name from
// x = 34, centred vertically and cut with an ellipsis.
//
// Each item may carry the application's export settings (not owned; they
// must outlive the item), whose program path finds the icon.
//
// Lives on the user-interface thread.

#include <QListWidget>

class BfExportParameters;

class ListBoxEx : public QListWidget {
public:
    static constexpr int32_t kRowHeight = 36;
    static constexpr int32_t kTextLeft = 34;

    explicit ListBoxEx(QWidget* parent = nullptr);

    // Adds a row; the index.
    int32_t addApplication(const QString& text, const BfExportParameters* application);
    const BfExportParameters* applicationAt(int32_t row) const;
    // The icon of the row's program (null when none).
    QIcon iconAt(int32_t row) const;
};
