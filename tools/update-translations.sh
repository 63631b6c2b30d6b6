#!/usr/bin/env bash
# Refreshes res/translations/inkora_en.ts from the texts marked for
# translation in shell/ (Qt's lupdate, Debian package qt6-l10n-tools).
#
# The program's texts are written in Chinese, and those are the source texts;
# inkora_en.ts holds their English. To add or change a text:
#   1. Mark it where it stands, with its context:
#        QCoreApplication::translate("FrameworkText", "无标题")     in a function,
#        QT_TRANSLATE_NOOP("Strings", "直线")                       in a table (and
#          QCoreApplication::translate("Strings", text) where it is used),
#        tr("确定")                                                 in a Q_OBJECT class.
#   2. Run this script: new texts join the .ts as unfinished, texts no longer
#      in the code leave it.
#   3. Give each unfinished <message> its English in <translation> and remove
#      type="unfinished". Keep the source's form: the same %1 %2 and "\n"
#      parts, a mnemonic "(&X)" or "&X", and after a tab the same keys
#      ("新建\tCtrl+N(&N)" -> "&New\tCtrl+N").
# The tests fail while a Chinese text in shell/ is not in the .ts, or a text
# in the .ts has no finished English (TranslationFileTest).
set -euo pipefail
cd "$(dirname "$0")/.."
LUPDATE=${LUPDATE:-/usr/lib/qt6/bin/lupdate}
if [[ ! -x $LUPDATE ]]; then
    echo "lupdate not found at $LUPDATE: install qt6-l10n-tools (./deps.sh does)" >&2
    exit 1
fi
"$LUPDATE" -silent -locations none -no-obsolete -source-language zh_CN -target-language en \
    -I . -extensions cpp,h shell -ts res/translations/inkora_en.ts
