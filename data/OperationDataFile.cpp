#include "data/OperationDataFile.h"

#include "data/Cp932.h"
#include "data/NumberText.h"
#include "data/RecordText.h"
#include "data/SafeFileIo.h"

#include <QFileInfo>

#include <cerrno>
#include <string>

// How the reader splits a file into fields. A record is the next two fields
// (label, value), wherever the line breaks fall; a field that begins with a
// double quote runs to the next double quote, commas and line breaks
// included; any other field runs to the next comma or line end.
// - Blanks are spaces and tabs. They are skipped before a field, and those at
//   the end of an unquoted field are dropped too, so "X1 , 500" is X1 and 500.
// - A line ends with CR LF, a lone LF or a lone CR: files edited on other
//   systems keep their records.
// - Where a label is expected, empty and blank lines are skipped. A stray
//   empty line would otherwise shift every later slot by one field, and
//   trailing empty lines would make the last record fail.
// - A comma directly before the end of the file ends the record with an
//   empty value; a label ended by a line end or by the end of the file with
//   nothing after it fails the read.
// - After a closing double quote only blanks may come before the comma or the
//   line end; anything else means the file is not ours. Dropping it silently
//   would lose it at the next save.
// - The delimiters (comma, quote, CR, LF, blanks) are all below 0x40 and
//   so never the second byte of a double-byte character: the bytes can be
//   split into fields first and decoded afterwards.

namespace {

using Kind = FileError::Kind;

// A real file is about 2 KB. Reading stops here, so that no file can cost
// more than this in memory and time.
constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;
// A real field is a few dozen bytes; a longer one is a file of another kind.
constexpr qsizetype kMaxFieldBytes = 1024 * 1024;

QString DisplayName(const QString &path) {
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

Kind KindForErrno(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return Kind::NotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
        return Kind::NoPermission;
    case ENOSPC:
#ifdef EDQUOT // no disk quotas in Windows' C library
    case EDQUOT:
#endif
    case EFBIG:
        return Kind::DiskFull;
    case EIO:
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
        return Kind::NotReady;
    case EISDIR:
    case EAGAIN:
        return Kind::NotAFile;
    default:
        return Kind::Other;
    }
}

QString ReadMessage(Kind kind, const QString &name) {
    switch (kind) {
    case Kind::NotFound:
        return QStringLiteral("ファイル「%1」が見つかりません。").arg(name);
    case Kind::NoPermission:
        return QStringLiteral("ファイル「%1」を開けません。読み取りが許可されていません。").arg(name);
    case Kind::NotReady:
        return QStringLiteral("USBメモリまたはディスクが準備できていません。「%1」を読み込めませんでした。")
            .arg(name);
    case Kind::NotOperationData:
        return QStringLiteral("ファイル「%1」は運転データファイルではありません。").arg(name);
    case Kind::NotAFile:
        return QStringLiteral("「%1」はファイルではありません。").arg(name);
    case Kind::Busy:
        return QStringLiteral(
                   "前回の読み込みまたは保存がまだ終わっていません。「%1」はUSBメモリまたはディスクの"
                   "応答を待っています。しばらく待ってから、もう一度開いて下さい。")
            .arg(name);
    case Kind::Cancelled:
        return QStringLiteral("「%1」の読み込みを中止しました。").arg(name);
    case Kind::TooLarge:
        return QStringLiteral(
                   "ファイル「%"
                   "1」は大きすぎるため読み込めません。運転データファイルは4MBより小さいファイルです。")
            .arg(name);
    default:
        return QStringLiteral("ファイル「%1」を読み込めませんでした。").arg(name);
    }
}

QString WriteMessage(Kind kind, const QString &name, int slot = -1) {
    switch (kind) {
    case Kind::NotFound:
        return QStringLiteral("保存先のフォルダが見つからないため「%1」を保存できませんでした。").arg(name);
    case Kind::FolderReadOnly:
        return QStringLiteral("保存先のフォルダが書き込み禁止のため「%1」を保存できませんでした。").arg(name);
    case Kind::ChangedOnDisk:
        return QStringLiteral("「%1」は開いた後に他のプログラムで変更または削除されています。\n"
                              "上書きして保存しますか？")
            .arg(name);
    case Kind::NoPermission:
        return QStringLiteral("「%1」に書き込めません。書き込み禁止になっていないか確認して下さい。")
            .arg(name);
    case Kind::NotReady:
        return QStringLiteral("USBメモリまたはディスクが準備できていません。「%1」を保存できませんでした。")
            .arg(name);
    case Kind::NotAFile:
        return QStringLiteral("「%1」はファイルではないため保存できませんでした。").arg(name);
    case Kind::DiskFull:
        return QStringLiteral("ディスクの空きが足りないため「%1」を保存できませんでした。").arg(name);
    case Kind::Busy:
        return QStringLiteral(
                   "前回の保存がまだ終わっていません。「%1」はUSBメモリまたはディスクの応答を待っています。"
                   "しばらく待ってから、もう一度保存して下さい。")
            .arg(name);
    case Kind::Cancelled:
        return QStringLiteral("「%1」の保存を中止しました。保存されていない場合があります。"
                              "USBメモリまたはディスクを確かめて、もう一度保存して下さい。")
            .arg(name);
    case Kind::Unencodable:
        return QStringLiteral(
                   "%1行目に運転データファイルで使えない文字があるため「%2」を保存できませんでした。")
            .arg(slot + 1)
            .arg(name);
    case Kind::Uncarriable:
        return QStringLiteral(
                   "%1行目に運転データファイルに書けない文字の組み合わせ（「\"」とカンマ・改行・先頭の空白）"
                   "があるため「%2」を保存できませんでした。")
            .arg(slot + 1)
            .arg(name);
    default:
        return QStringLiteral("「%1」を保存できませんでした。").arg(name);
    }
}

FileError ReadError(Kind kind, const QString &path, const QString &reason = QString()) {
    return FileError{kind, ReadMessage(kind, DisplayName(path)), reason, -1, false, QString()};
}

FileError WriteError(Kind kind, const QString &path, const QString &reason = QString(), int slot = -1) {
    return FileError{kind, WriteMessage(kind, DisplayName(path), slot), reason, slot, false, QString()};
}

Kind KindFor(const SafeFileIo::Failure &failure) {
    using SafeFileIo::Fault;
    switch (failure.fault) {
    case Fault::TimedOut:
    case Fault::MediumGone:
    case Fault::Unverified:
        return Kind::NotReady;
    case Fault::NotRegular:
        return Kind::NotAFile;
    case Fault::TooLarge:
        return Kind::TooLarge;
    case Fault::ReadOnlyFile:
        return Kind::NoPermission;
    case Fault::FolderNotWritable:
        return Kind::FolderReadOnly;
    case Fault::FolderMissing:
        return Kind::NotFound;
    case Fault::ChangedOnDisk:
        return Kind::ChangedOnDisk;
    case Fault::Busy:
        return Kind::Busy;
    case Fault::Cancelled:
        return Kind::Cancelled;
    case Fault::System:
        break;
    }
    return KindForErrno(failure.error);
}

// The file's bytes, read whole up to the cap before scanning. Running past
// the end of a file that held more than the cap fails the read.
class ByteStream {
  public:
    ByteStream(QByteArrayView bytes, bool complete) : m_bytes(bytes), m_complete(complete) {}

    // The unread bytes; empty at the end.
    QByteArrayView available() {
        if (m_pos < m_bytes.size())
            return m_bytes.sliced(m_pos);
        return atEnd();
    }
    // The next byte, or -1 at the end.
    int peek() {
        if (m_pos < m_bytes.size())
            return static_cast<unsigned char>(m_bytes.data()[m_pos]);
        atEnd();
        return -1;
    }
    void advance(qsizetype count = 1) { m_pos += count; }
    // The records need more than the cap allowed to be read.
    bool failed() const { return m_failed; }

  private:
    Q_NEVER_INLINE QByteArrayView atEnd() {
        if (!m_complete)
            m_failed = true;
        return QByteArrayView();
    }

    QByteArrayView m_bytes;
    qsizetype m_pos = 0;
    bool m_complete;
    bool m_failed = false;
};

// Failed rather than an empty std::optional: returning the optional through
// memory stalled every call on a partial store.
enum class FieldEnd { Comma, LineEnd, EndOfFile, Failed };

bool IsBlank(int c) {
    return c == ' ' || c == '\t';
}

// Splits the byte stream into fields; on a fault it records why and stops.
class FieldScanner {
  public:
    explicit FieldScanner(ByteStream &stream) : m_stream(stream) {}

    // Skips empty and blank lines where a record begins; false when nothing
    // but them is left.
    bool skipToRecord() {
        qsizetype skipped = 0;
        for (int c = m_stream.peek(); c == ' ' || c == '\t' || c == '\r' || c == '\n'; c = m_stream.peek()) {
            if (++skipped > kMaxFieldBytes) {
                fail(Kind::NotOperationData);
                return false;
            }
            m_stream.advance();
        }
        return m_stream.peek() != -1;
    }

    // Skips blanks; false when the file ends there (a value cannot begin).
    bool valueCanBegin() {
        skipBlanks();
        return m_stream.peek() != -1;
    }

    // Appends the field's bytes to fields, the joined buffer of all fields,
    // so that no field needs a buffer of its own.
    // Whether the field last read was in double quotes.
    bool lastQuoted() const { return m_quoted; }

    FieldEnd readField(std::string &fields) {
        m_fieldBytes = 0;
        m_quoted = false;
        skipBlanks();
        if (m_error)
            return FieldEnd::Failed;
        if (m_stream.peek() == '"') {
            m_quoted = true;
            m_stream.advance();
            if (!appendUntil<true>(fields))
                return FieldEnd::Failed;
            if (m_stream.peek() != '"') {
                fail(Kind::NotOperationData); // unterminated quote
                return FieldEnd::Failed;
            }
            m_stream.advance();
            skipBlanks();
            const int c = m_stream.peek();
            if (c != ',' && c != '\r' && c != '\n' && c != -1) {
                fail(Kind::NotOperationData);
                return FieldEnd::Failed;
            }
            return consumeTerminator();
        }
        const std::size_t start = fields.size();
        if (!appendUntil<false>(fields))
            return FieldEnd::Failed;
        std::size_t end = fields.size();
        while (end > start && IsBlank(fields[end - 1]))
            --end;
        fields.resize(end);
        return consumeTerminator();
    }

    bool failed() const { return m_error.has_value() || m_stream.failed(); }

    // Running into the cap outranks what it did to the fields.
    Kind errorKind() const {
        if (m_stream.failed())
            return Kind::TooLarge;
        return m_error.value_or(Kind::Other);
    }

  private:
    void fail(Kind kind) {
        if (!m_error)
            m_error = kind;
    }

    void skipBlanks() {
        while (IsBlank(m_stream.peek()) && count())
            m_stream.advance();
    }

    bool count() {
        if (++m_fieldBytes > kMaxFieldBytes) {
            fail(Kind::NotOperationData);
            return false;
        }
        return true;
    }

    // Appends bytes up to the end of the field or of the file, a run at a
    // time: a quoted field ends at a double quote, an unquoted one at a comma
    // or a line end.
    template <bool Quoted> bool appendUntil(std::string &field) {
        for (QByteArrayView bytes = m_stream.available(); !bytes.isEmpty(); bytes = m_stream.available()) {
            const char *const begin = bytes.data();
            const char *const end = begin + bytes.size();
            const char *stop = begin;
            // NUL stops the run too; it is checked below.
            if constexpr (Quoted) {
                while (stop != end && *stop != '"' && *stop != '\0')
                    ++stop;
            } else {
                while (stop != end && *stop != ',' && *stop != '\r' && *stop != '\n' && *stop != '\0')
                    ++stop;
            }
            const qsizetype run = stop - begin;
            m_fieldBytes += run;
            if (m_fieldBytes > kMaxFieldBytes) {
                fail(Kind::NotOperationData);
                return false;
            }
            field.append(begin, run);
            m_stream.advance(run);
            if (stop != end) {
                // NUL never occurs in text; it marks a binary or UTF-16 file.
                if (*stop == '\0') {
                    fail(Kind::NotOperationData);
                    return false;
                }
                return true;
            }
        }
        return !m_stream.failed();
    }

    FieldEnd consumeTerminator() {
        if (m_error)
            return FieldEnd::Failed;
        switch (m_stream.peek()) {
        case ',':
            m_stream.advance();
            return FieldEnd::Comma;
        case '\r':
            m_stream.advance();
            if (m_stream.peek() == '\n')
                m_stream.advance();
            return FieldEnd::LineEnd;
        case '\n':
            m_stream.advance();
            return FieldEnd::LineEnd;
        default:
            if (m_stream.failed())
                return FieldEnd::Failed;
            return FieldEnd::EndOfFile;
        }
    }

    ByteStream &m_stream;
    qsizetype m_fieldBytes = 0;
    bool m_quoted = false;
    std::optional<Kind> m_error;
};

} // namespace

std::variant<ReadDataFile, FileError> ReadOperationDataFile(const QString &path) {
    const SafeFileIo::ReadResult file = SafeFileIo::ReadFile(path, kMaxFileBytes);
    if (file.failure)
        return ReadError(KindFor(*file.failure), path, file.failure->reason);
    std::variant<OperationData, FileError> parsed = ParseOperationData(file.bytes, file.complete, path);
    if (auto *error = std::get_if<FileError>(&parsed))
        return std::move(*error);
    return ReadDataFile{std::get<OperationData>(std::move(parsed)), file.identity};
}

QString ReadErrorMessage(const FileError &error) {
    if (error.systemReason.isEmpty())
        return error.message;
    return error.message + u'\n' + error.systemReason;
}

QString ReadNotice(const OperationData &data, const QString &fileName) {
    if (!data.ReadFromUtf8 && data.UnencodableLines.isEmpty())
        return {};
    QString notice = QStringLiteral("「%1」は UTF-8 で保存されたファイルです。そのまま読み込みました。"
                                    "保存すると、機械が読めるシフトJISで書き込みます。")
                         .arg(fileName);
    if (!data.UnencodableLines.isEmpty()) {
        QStringList lines;
        for (const int line : data.UnencodableLines)
            lines << QString::number(line);
        notice +=
            QStringLiteral("\n%1行目にシフトJISで書けない文字があります。その文字を直すまで保存できません。")
                .arg(lines.join(QStringLiteral("、")));
    }
    return notice;
}

std::variant<OperationData, FileError> ParseOperationData(QByteArrayView bytes, bool complete,
                                                          const QString &path) {
    // The fields of all records, each followed by a NUL (which cannot occur
    // in a field), so that they are decoded in one pass.
    // A plain string: appending to it is cheap enough to do per field.
    std::string fields;
    // Room for a file of the usual size without growing; a huge file is
    // refused long before it would matter.
    fields.reserve(std::size_t(qMin<qsizetype>(bytes.size(), 64 * 1024)) + 2 * SlotMap::SlotCount);
    int records = 0;
    std::bitset<SlotMap::SlotCount> quotedLabels;
    std::bitset<SlotMap::SlotCount> quotedValues;
    ByteStream stream(bytes, complete);
    FieldScanner scanner(stream);
    while (records < SlotMap::SlotCount && scanner.skipToRecord()) {
        const FieldEnd labelEnd = scanner.readField(fields);
        if (labelEnd == FieldEnd::Failed)
            break;
        quotedLabels[std::size_t(records)] = scanner.lastQuoted();
        fields.push_back('\0');
        if (labelEnd != FieldEnd::Comma && !scanner.valueCanBegin()) {
            if (!scanner.failed())
                return ReadError(Kind::NotOperationData, path); // the file ends where a value should begin
            break;
        }
        if (scanner.readField(fields) == FieldEnd::Failed)
            break;
        quotedValues[std::size_t(records)] = scanner.lastQuoted();
        fields.push_back('\0');
        ++records;
    }
    if (scanner.failed())
        return ReadError(scanner.errorKind(), path);

    const std::optional<RecordText::Decoded> decoded =
        RecordText::Decode(QByteArrayView(fields.data(), qsizetype(fields.size())));
    if (!decoded)
        return ReadError(Kind::NotOperationData, path);
    const QString *text = &decoded->Text;

    // One pass over the text; each field's string is made once, straight
    // from its characters.
    std::array<QString, SlotMap::SlotCount> labels;
    std::array<QString, SlotMap::SlotCount> values;
    const QChar *next = text->constData();
    const auto take = [&next]() {
        const QChar *end = next;
        while (end->unicode() != 0)
            ++end;
        QString field(next, end - next);
        next = end + 1;
        return field;
    };
    QList<int> unencodable;
    for (int i = 0; i < records; ++i) {
        labels[i] = take();
        values[i] = take();
        // Code page 932 text always encodes again; only UTF-8 text can hold more.
        if (decoded->FromUtf8 && (!Cp932::Encode(labels[i]) || !Cp932::Encode(values[i])))
            unencodable.append(i + 1);
    }

    // Slots beyond a short file stay empty: one file's holes must never be
    // saved into another.
    OperationData data;
    data.SlotLabels = std::move(labels);
    data.SlotValues = std::move(values);
    data.ReadFromUtf8 = decoded->FromUtf8;
    data.RecordsRead = records;
    data.MoreThanSlots = records == SlotMap::SlotCount && scanner.skipToRecord();
    data.UnencodableLines = std::move(unencodable);
    data.QuotedLabels = quotedLabels;
    data.QuotedValues = quotedValues;
    if (records > 0) {
        data.LineRecord[0] = data.SlotLabels[records - 1];
        data.LineRecord[1] = data.SlotValues[records - 1];
    }
    return data;
}

namespace {

FileError SaveFailure(const SafeFileIo::Failure &failure, const QString &path) {
    const Kind kind = KindFor(failure);
    // A link whose file was deleted is no file to replace, but calling it
    // "not a file" would send the operator looking for a folder.
    const QFileInfo target(path);
    if (kind == Kind::NotAFile && target.isSymLink() && !target.exists()) {
        return FileError{Kind::NotFound,
                         QStringLiteral("「%1」のリンク先のファイルが見つからないため保存できませんでした。")
                             .arg(DisplayName(path)),
                         failure.reason,
                         -1,
                         false,
                         QString()};
    }
    FileError error = WriteError(kind, path, failure.reason);
    // A step the medium still holds may yet complete: the operator is told,
    // and the next save finds a file changed that way.
    if (failure.fault == SafeFileIo::Fault::TimedOut)
        error.message +=
            QStringLiteral("\nUSBメモリまたはディスクが後から応答すると、保存が終わる場合があります。"
                           "次に保存するときに確かめます。");
    // The backup is the only copy of the old bytes when putting them back failed;
    // a worker that was given up on may still put them back and remove it.
    if (!failure.backupLeft.isEmpty())
        error.message +=
            (failure.fault == SafeFileIo::Fault::TimedOut || failure.fault == SafeFileIo::Fault::Cancelled
                 ? QStringLiteral("\n元の内容が同じフォルダの「%1」に残っている場合があります。")
                 : QStringLiteral("\n元の内容は同じフォルダの「%1」に残っています。"))
                .arg(failure.backupLeft);
    return error;
}

} // namespace

bool LooksLikeOperationData(const OperationData &record) {
    // A file cut short by a few lines still is the machine's data.
    constexpr int FewestRecords = SlotMap::SlotCount - 20;
    if (record.MoreThanSlots || record.RecordsRead < FewestRecords)
        return false;
    int unlike = 0;
    for (int slot = SlotMap::ToolSlots; slot < SlotMap::SlotCount; ++slot) {
        if (slot >= SlotMap::AngleSlots && slot < SlotMap::ChamferSlots)
            continue; // angles are free text
        const QString value = record.SlotValues[std::size_t(slot)].trimmed();
        if (value.isEmpty())
            continue;
        bool ok = false;
        if (SlotMap::IsNumberSlot(slot))
            ok = ParseNumber(value, true).has_value();
        else
            value.toShort(&ok);
        unlike += ok ? 0 : 1;
    }
    // A stray typed value or two is the operator's, not another kind of file.
    return unlike <= 4;
}

std::optional<FileError> SaveWholeFile(const QString &path, const QByteArray &content) {
    const SafeFileIo::SaveResult saved = SafeFileIo::SaveFile(path, content);
    if (saved.failure)
        return SaveFailure(*saved.failure, path);
    return std::nullopt;
}

std::optional<FileError> WriteOperationDataFile(const OperationData &data, const QString &path,
                                                const WriteOptions &options) {
    // Everything is encoded before the file is touched, so that a field
    // that cannot be written fails the save with the old file intact.
    std::variant<QByteArray, RecordText::WriteRefusal> encoded =
        RecordText::Encode(data.SlotLabels, data.SlotValues, data.QuotedLabels, data.QuotedValues);
    if (const auto *refusal = std::get_if<RecordText::WriteRefusal>(&encoded)) {
        if (refusal->Slot < 0)
            return WriteError(Kind::Other, path);
        const Kind kind = refusal->Why == RecordText::WriteRefusal::Reason::Unencodable ? Kind::Unencodable
                                                                                        : Kind::Uncarriable;
        FileError error = WriteError(kind, path, QString(), refusal->Slot);
        error.inLabel = refusal->InLabel;
        error.character = refusal->Character;
        return error;
    }
    const QByteArray content = std::get<QByteArray>(std::move(encoded));

    SafeFileIo::SaveOptions save;
    save.expected = options.expected;
    save.overwriteChanged = options.overwriteChanged;
    const SafeFileIo::SaveResult saved = SafeFileIo::SaveFile(path, content, save);
    if (options.way)
        *options.way = saved.way;
    if (saved.failure)
        return SaveFailure(*saved.failure, path);
    if (options.savedAs)
        *options.savedAs = saved.identity;
    return std::nullopt;
}
