// Qt's own texts in Chinese: the standard buttons of message, input and button boxes ("确定",
// "取消", "是", "否") and the rest of what Qt itself shows. The programs' texts are Chinese
// whatever the desktop's language, so Qt's are too.
#pragma once

#include <QString>

namespace qtlocale {

// Installs Qt's zh_CN translation on the running application: the one a "translations" folder
// beside the executable carries (a program folder moved to a machine without Qt's translations),
// else the Qt installation's. Returns the file loaded, or an empty string when there is none;
// Qt's English texts then stay and the program runs as before.
QString installChineseTranslations();

}  // namespace qtlocale
