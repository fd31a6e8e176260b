#pragma once
// Icons and type names for the entries of file dialogs and file-name
// completion, told by the kind of entry and the name alone.
//
// The default provider finds a file's type by reading its first bytes, on
// the thread of the window, for every entry of a folder shown: slow on a
// card or a network folder of many pictures, and a window that never comes
// back on a file whose reading never ends (/proc/kmsg, which root can
// read). This one reads nothing: a folder gets the folder icon, every other
// entry the file icon and the type its extension names.
//
// Stateless; one object may serve any number of models and dialogs of the
// user-interface thread.

#include <QFileIconProvider>

class UiFileIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
};

// The process's one provider.
UiFileIconProvider* uiFileIconProvider();
