#pragma once
// A label of plain text whose lines, when it wraps (setWordWrap), break
// between words where they can and, where a word (a long path) is wider
// than the label on its own, between any two of its characters. Nothing is
// inserted to wrap the text: text() is the text as it was set, and so is
// what the user copies out of it.
//
// Without wrapping it is a plain QLabel.

#include <QLabel>
#include <QSize>
#include <QString>

class QFont;

class UiWrappingLabel : public QLabel {
public:
    explicit UiWrappingLabel(QWidget* parent = nullptr);

    // The room text takes in font when its lines break at width as the
    // label breaks them: its widest line and the height of all lines.
    static QSize wrappedSize(const QString& text, const QFont& font, int width);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
