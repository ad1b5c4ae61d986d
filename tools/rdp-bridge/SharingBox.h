// The warning before a settings file from elsewhere connects: the gateway the connection and the
// password go through, which local resources the server may use and which program the file starts
// there, with "连接" and "取消" ("取消" the default).
#pragma once

#include <QDialog>

#include "SharedResources.h"

namespace bridge {

class SharingBox : public QDialog {
    Q_OBJECT
public:
    SharingBox(const QString& server, const SharedResources& shared, QWidget* parent = nullptr);
};

}  // namespace bridge
