#include "app/CommandSupport.h"

#include <QFileInfo>

#include <cstdio>

namespace CommandLine {

QTextStream &Out() {
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &Err() {
    static QTextStream stream(stderr);
    return stream;
}

bool English() {
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QByteArray value = qgetenv(name);
        if (value.isEmpty())
            continue;
        return value == "C" || value == "POSIX" || value.startsWith("C.") || value.startsWith("en");
    }
    return true;
}

QString Say(const char16_t *japanese, const char *english) {
    return English() ? QString::fromUtf8(english) : QString::fromUtf16(japanese);
}

std::optional<Refusal> OpenForCommand(OpenFile &file, const QString &path, Use use) {
    const QString name = QFileInfo(path).fileName();
    std::optional<Refusal> refused;
    const auto accept = [&](const OperationData &record) {
        // Lines over or missing are a finding of their own for --check and
        // the reason to refuse a rewrite: a file that holds at least every
        // hole's tool, X and Y is judged by its values alone first (the
        // sample cut at line 120 is data cut short, a household list of four
        // lines is no data).
        OperationData values = record;
        values.MoreThanSlots = false;
        if (record.RecordsRead >= SlotMap::HeightSlots)
            values.RecordsRead = SlotMap::SlotCount;
        const bool strict = LooksLikeOperationData(record);
        const bool shortOrLong = record.RecordsRead < SlotMap::SlotCount || record.MoreThanSlots;
        const QString lines = record.MoreThanSlots ? Say(u"164行を超える", "more than 164")
                                                   : QString::number(record.RecordsRead);
        if (!LooksLikeOperationData(values) || (use == Use::Print && !strict)) {
            // The question the window asks before it opens such a file from outside.
            refused = Refusal{Say(u"「%1」は運転データファイルではないようです（%2行）。"
                                  u"コマンドでは確かめられないため、使いません",
                                  "\"%1\" does not look like an operation data file (%2 lines); "
                                  "a command cannot ask, so it is not used")
                                  .arg(name, lines)};
            return false;
        }
        if (use == Use::Rewrite && shortOrLong) {
            // The question the window asks before it saves over a file read short.
            refused = Refusal{Say(u"「%1」は%2行で、運転データファイル（164行）ではないかもしれません。"
                                  u"コマンドでは164行に書き換えません",
                                  "\"%1\" has %2 lines and may not be an operation data file (164 lines); "
                                  "a command does not rewrite it into 164 lines")
                                  .arg(name, lines)};
            return false;
        }
        return true;
    };
    const std::variant<OperationData, FileError> opened = file.Open(path, accept);
    if (const auto *error = std::get_if<FileError>(&opened)) {
        if (refused)
            return refused;
        QString message = error->message;
        if (!error->systemReason.isEmpty())
            message += QStringLiteral("（") + error->systemReason + QStringLiteral("）");
        return Refusal{message.replace(u'\n', u' '), Unreadable};
    }
    return std::nullopt;
}

} // namespace CommandLine
