#pragma once
// Windowless views for layout tests: an item that only answers its content
// size, and a container that lays out without drawing.

#include "uikit/LfContainer.h"
#include "uikit/LfControl.h"

class LfTestItem : public LfControl {
public:
    explicit LfTestItem(XpSize content = XpSize(-1, -1))
        : m_content(content)
    {
    }
    void createNativeWindow() override {}
    XpSize contentSize() override { return m_content; }
    void paint(LfPainter*) override {}

private:
    XpSize m_content;
};

class LfTestBox : public LfContainer {
public:
    void createNativeWindow() override {}
    void paintContents(LfPainter*) override {}
};
