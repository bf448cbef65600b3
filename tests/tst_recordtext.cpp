// The promise of the file format: every record the writer accepts reads back
// as the same 164 labels and values; and the character sets a file may come in.
#include "data/Cp932.h"
#include "data/OperationDataFile.h"
#include "data/RecordText.h"
#include "tests/TestFiles.h"
#include "tools/Cp932Icu.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using Kind = FileError::Kind;

namespace {

OperationData PlainRecord() {
    OperationData data;
    for (int slot = 0; slot < SlotMap::SlotCount; ++slot) {
        data.SlotLabels[slot] = QStringLiteral("L%1").arg(slot);
        data.SlotValues[slot] = QString::number(slot);
    }
    return data;
}

// Every character of code page 932, as the fixture that holds them all reads.
const QString &AllCp932Characters() {
    static const QString all = [] {
        QString text;
        for (int first = 0; first < 0x100; ++first) {
            const bool lead = (first >= 0x81 && first <= 0x9F) || (first >= 0xE0 && first <= 0xFC);
            for (int second = lead ? 0x40 : 0; second < (lead ? 0xFD : 1); ++second) {
                QByteArray bytes(1, char(first));
                if (lead)
                    bytes += char(second);
                if (const std::optional<QString> c = Cp932::Decode(bytes))
                    text += *c;
            }
        }
        return text;
    }();
    return all;
}

// A random field: the characters that matter to the format (a double
// quote only where asked), blanks, and every code page 932 character.
QString RandomField(QRandomGenerator &random, bool quotes) {
    static const QString special = QStringLiteral(",\r\n \t\u3000\"");
    const int length = random.bounded(10) == 0 ? random.bounded(200) : random.bounded(8);
    QString field;
    for (int i = 0; i < length; ++i) {
        if (random.bounded(100) < 30)
            field += special[random.bounded(special.size() - (quotes ? 0 : 1))];
        else
            field += AllCp932Characters()[random.bounded(AllCp932Characters().size())];
    }
    return field;
}

// What the reader gives back for a field the writer wrote (none arrived
// quoted): itself, but for the blanks at the end of a field written bare,
// which the reader drops as the machine does.
QString AsReadBack(const QString &field) {
    if (RecordText::FormOf(field) != RecordText::FieldForm::Bare)
        return field;
    QString read = field;
    while (read.endsWith(u' ') || read.endsWith(u'\t'))
        read.chop(1);
    return read;
}

SlotTexts AsReadBack(const SlotTexts &fields) {
    SlotTexts read;
    for (int slot = 0; slot < SlotMap::SlotCount; ++slot)
        read[slot] = AsReadBack(fields[slot]);
    return read;
}

} // namespace

class TestRecordText : public QObject {
    Q_OBJECT
  private slots:
    void init() { QVERIFY(m_dir.isValid()); }

    // How a field is written, table by table of what the reader does.
    void fieldForm_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("form");
        QTest::addColumn<bool>("arrivedQuoted");
        const int bare = int(RecordText::FieldForm::Bare);
        const int quoted = int(RecordText::FieldForm::Quoted);
        const int impossible = int(RecordText::FieldForm::Impossible);
        QTest::newRow("empty") << "" << bare << false;
        QTest::newRow("plain Japanese") << "制御盤" << bare << false;
        QTest::newRow("quote inside") << "12\"5" << bare << false;
        QTest::newRow("comma") << "板A,板B" << quoted << false;
        QTest::newRow("line break") << "a\r\nb" << quoted << false;
        QTest::newRow("lone line feed") << "a\nb" << quoted << false;
        QTest::newRow("blank at the start") << " a" << quoted << false;
        QTest::newRow("tab at the end: bare, the reader drops it as the machine does")
            << "a\t" << bare << false;
        QTest::newRow("leading quote") << "\"a" << impossible << false;
        QTest::newRow("comma and quote") << "a\",b" << impossible << false;
        QTest::newRow("NUL") << QString(QChar(0)) << impossible << false;
        QTest::newRow("ideographic space at the ends") << "\u3000題\u3000" << bare << false;
        QTest::newRow("arrived quoted: quoted again") << "題" << quoted << true;
        QTest::newRow("arrived quoted, a quote typed inside since: bare") << "6\"板" << bare << true;
        QTest::newRow("arrived quoted, now NUL") << QString(QChar(0)) << impossible << true;
    }
    void fieldForm() {
        QFETCH(QString, field);
        QFETCH(int, form);
        QFETCH(bool, arrivedQuoted);
        QCOMPARE(int(RecordText::FormOf(field, arrivedQuoted)), form);
    }

    // A field that arrived quoted is written quoted, so the file reads back;
    // one that cannot be carried fails the save before anything is written.
    void writerQuotesOrRefuses_data() {
        QTest::addColumn<int>("slot");
        QTest::addColumn<bool>("inLabel");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QByteArray>("line"); // empty: refused
        QTest::newRow("header value with a comma") << 1 << false << "A,B" << QByteArray("L1,\"A,B\"\r\n");
        QTest::newRow("blanks at the end written bare") << 2 << false << "t \t" << QByteArray("L2,t \t\r\n");
        QTest::newRow("label with a comma") << 5 << true << "X,1" << QByteArray("\"X,1\",5\r\n");
        QTest::newRow("value with blanks") << 2 << false << " t " << QByteArray("L2,\" t \"\r\n");
        QTest::newRow("value over two lines") << 3 << false << "a\r\nb" << QByteArray("L3,\"a\r\nb\"\r\n");
        QTest::newRow("quote inside stays bare") << 124 << false << "1\"2" << QByteArray("L124,1\"2\r\n");
        QTest::newRow("leading quote refused") << 2 << false << "\"A\"B" << QByteArray();
        QTest::newRow("quote and comma refused") << 40 << true << "a\",b" << QByteArray();
    }
    void writerQuotesOrRefuses() {
        QFETCH(int, slot);
        QFETCH(bool, inLabel);
        QFETCH(QString, field);
        QFETCH(QByteArray, line);
        OperationData data = PlainRecord();
        (inLabel ? data.SlotLabels : data.SlotValues)[slot] = field;
        const QString path = m_dir.filePath(QStringLiteral("q.csv"));
        QVERIFY(WriteBytes(path, "old"));
        const std::optional<FileError> error = WriteOperationDataFile(data, path);
        if (line.isEmpty()) {
            QVERIFY(error);
            QCOMPARE(error->kind, Kind::Uncarriable);
            QCOMPARE(error->slot, slot);
            QCOMPARE(error->inLabel, inLabel);
            QCOMPARE(error->character, QStringLiteral("\""));
            QCOMPARE(ReadBytes(path), QByteArray("old"));
            return;
        }
        QVERIFY2(!error, error ? qPrintable(error->message) : "");
        QVERIFY2(ReadBytes(path).contains("\r\n" + line), ReadBytes(path).constData());
        OperationData read;
        QVERIFY(!ReadInto(read, path));
        QCOMPARE(read.SlotLabels, AsReadBack(data.SlotLabels));
        QCOMPARE(read.SlotValues, AsReadBack(data.SlotValues));
    }

    // A field that arrived in double quotes goes back in them, though it
    // needs none: the file stays byte for byte as the machine had it.
    void quotedAsArrived() {
        QByteArray bytes;
        for (int slot = 0; slot < SlotMap::SlotCount; ++slot)
            bytes += slot == 2 ? QByteArray("L2,\"t\"\r\n") : "L" + QByteArray::number(slot) + ",\r\n";
        const QString path = m_dir.filePath(QStringLiteral("quoted.csv"));
        QVERIFY(WriteBytes(path, bytes));
        OperationData read;
        QVERIFY(!ReadInto(read, path));
        QVERIFY(!WriteOperationDataFile(read, path));
        QCOMPARE(ReadBytes(path), bytes);
    }

    // The round-trip promise over many random records: written and read back
    // the same (but for blanks at the end of a field written bare), or
    // refused by the writer with the old file kept.
    void roundTripOrRefusal() {
        QRandomGenerator random(20261213);
        const QString path = m_dir.filePath(QStringLiteral("r.csv"));
        int written = 0;
        int refused = 0;
        for (int round = 0; round < 300; ++round) {
            // Half of the records carry trouble somewhere: a field with double
            // quotes, or a character without a code page 932 form.
            const int trouble = random.bounded(4);
            OperationData data;
            for (int slot = 0; slot < SlotMap::SlotCount; ++slot) {
                data.SlotLabels[slot] =
                    random.bounded(3) == 0 ? RandomField(random, false) : QStringLiteral("L");
                data.SlotValues[slot] = random.bounded(3) == 0 ? RandomField(random, false) : QString();
            }
            QString &victim = random.bounded(2) ? data.SlotLabels[random.bounded(SlotMap::SlotCount)]
                                                : data.SlotValues[random.bounded(SlotMap::SlotCount)];
            if (trouble == 0)
                victim = RandomField(random, true) + QStringLiteral("\"") + RandomField(random, true);
            else if (trouble == 1)
                victim.insert(random.bounded(victim.size() + 1),
                              QStringList{QStringLiteral("\u301C"), QStringLiteral("\uD55C"),
                                          QStringLiteral("\U0001F600"),
                                          QStringLiteral("\u00E9")}[random.bounded(4)]);
            QVERIFY(WriteBytes(path, "before"));
            const std::optional<FileError> error = WriteOperationDataFile(data, path);
            if (error) {
                QVERIFY2(error->kind == Kind::Uncarriable || error->kind == Kind::Unencodable,
                         qPrintable(error->message));
                QCOMPARE(ReadBytes(path), QByteArray("before"));
                ++refused;
                continue;
            }
            OperationData read;
            const std::optional<FileError> readError = ReadInto(read, path);
            if (readError)
                QFAIL(qPrintable(QStringLiteral("round %1: %2").arg(round).arg(readError->message)));
            for (int slot = 0; slot < SlotMap::SlotCount; ++slot) {
                QCOMPARE(read.SlotLabels[slot], AsReadBack(data.SlotLabels[slot]));
                QCOMPARE(read.SlotValues[slot], AsReadBack(data.SlotValues[slot]));
            }
            ++written;
        }
        // Both outcomes must have been exercised for the property to mean anything.
        QVERIFY(written > 20);
        QVERIFY(refused > 20);
    }

    // Code page 932's single bytes that ICU leaves out come back byte for byte.
    void extraSingleBytes_data() {
        QTest::addColumn<QByteArray>("byte");
        QTest::addColumn<int>("character");
        QTest::newRow("0x80") << QByteArray("\x80") << 0x80;
        QTest::newRow("0xA0") << QByteArray("\xA0") << 0xF8F0;
        QTest::newRow("0xFD") << QByteArray("\xFD") << 0xF8F1;
        QTest::newRow("0xFE") << QByteArray("\xFE") << 0xF8F2;
        QTest::newRow("0xFF") << QByteArray("\xFF") << 0xF8F3;
    }
    void extraSingleBytes() {
        QFETCH(QByteArray, byte);
        QFETCH(int, character);
        // Beside a double-byte character whose trail byte is 0x80 or 0xA0, which must stay a trail byte.
        const QByteArray bytes = "A" + byte + "\x83\x80\x88\xA0" + byte;
        const std::optional<QString> text = Cp932::Decode(bytes);
        QVERIFY(text);
        QCOMPARE(text->size(), 5);
        QCOMPARE(int(text->at(1).unicode()), character);
        QCOMPARE(int(text->at(4).unicode()), character);
        QCOMPARE(Cp932::Encode(*text), std::optional<QByteArray>(bytes));
    }

    // What Linux input methods type is stored as code page 932 reads it back.
    void jisForms_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reopened");
        QTest::newRow("wave dash") << "10\u301C20"
                                   << QByteArray("10\x81\x60"
                                                 "20")
                                   << "10\uFF5E20";
        QTest::newRow("minus sign") << "\u22125"
                                    << QByteArray("\x81\x7C"
                                                  "5")
                                    << "\uFF0D5";
        QTest::newRow("double vertical line") << "\u2016" << QByteArray("\x81\x61") << "\u2225";
        QTest::newRow("cent") << "\u00A2" << QByteArray("\x81\x91") << "\uFFE0";
        QTest::newRow("pound") << "\u00A3" << QByteArray("\x81\x92") << "\uFFE1";
        QTest::newRow("not") << "\u00AC" << QByteArray("\x81\xCA") << "\uFFE2";
        QTest::newRow("em dash") << "\u2014" << QByteArray("\x81\x5C") << "\u2015";
    }
    void jisForms() {
        QFETCH(QString, typed);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reopened);
        const QString stored = Cp932::WindowsForms(typed);
        QCOMPARE(stored, reopened);
        QCOMPARE(Cp932::Encode(stored), std::optional<QByteArray>(bytes));
        QCOMPARE(Cp932::Decode(bytes), std::optional<QString>(reopened));
    }

    // A file a text editor saved as UTF-8 is read as UTF-8, its JIS forms as
    // code page 932 reads them; a code page 932 file never is, and saves
    // back byte for byte. Half-width katakana pairs are valid two-byte UTF-8,
    // so only a byte order mark or a three-byte sequence means UTF-8.
    void characterSet_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("utf8");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QList<int>>("unencodableLines"); // named when the file is opened
        const QByteArray title = QStringLiteral("制御盤取付板").toUtf8();
        QTest::newRow("UTF-8 without byte order mark")
            << QByteArray("a,1\r\nb,2\r\nc," + title + "\r\n") << true << "a"
            << "制御盤取付板" << QList<int>();
        QTest::newRow("UTF-8 with byte order mark") << QByteArray("\xEF\xBB\xBF"
                                                                  "a,1\r\nb,2\r\nc," +
                                                                  title + "\r\n")
                                                    << true << "a"
                                                    << "制御盤取付板" << QList<int>();
        QTest::newRow("byte order mark on ASCII") << QByteArray("\xEF\xBB\xBF"
                                                                "a,1\r\nb,2\r\nc,T\r\n")
                                                  << true << "a"
                                                  << "T" << QList<int>();
        QTest::newRow("ASCII only") << QByteArray("a,1\r\nb,2\r\nc,T\r\n") << false << "a"
                                    << "T" << QList<int>();
        QTest::newRow("code page 932") << QByteArray("a,1\r\nb,2\r\nc,\x90\xA7\x8C\xE4\r\n") << false << "a"
                                       << "制御" << QList<int>();
        QTest::newRow("half-width katakana pair, valid two-byte UTF-8")
            << QByteArray("a,1\r\nb,2\r\nc,\xD0\xBD\r\n") << false << "a"
            << "ﾐｽ" << QList<int>();
        QTest::newRow("half-width katakana, two valid UTF-8 pairs")
            << QByteArray("a,1\r\nb,2\r\nc,\xCF\xB2\xC5\xBD\r\n") << false << "a"
            << "ﾏｲﾅｽ" << QList<int>();
        QTest::newRow("UTF-8 JIS forms folded in labels and values")
            << QByteArray("\xE3\x80\x9C"
                          "a,1\r\nb,2\r\nc,10\xE2\x88\x92"
                          "20\r\n")
            << true << "\uFF5Ea"
            << "10\uFF0D20" << QList<int>();
        QTest::newRow("UTF-8 characters without a code page 932 form")
            << QByteArray("a,1\r\nb,\xED\x95\x9C\r\nc,\xF0\x9F\x98\x80\r\n") << true << "a"
            << "\U0001F600" << QList<int>{2, 3};
    }
    void characterSet() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, utf8);
        QFETCH(QString, label);
        QFETCH(QString, title);
        QFETCH(QList<int>, unencodableLines);
        const QString path = m_dir.filePath(QStringLiteral("u.csv"));
        QVERIFY(WriteBytes(path, bytes));
        OperationData data;
        const std::optional<FileError> error = ReadInto(data, path);
        QVERIFY2(!error, error ? qPrintable(error->message) : "");
        QCOMPARE(data.ReadFromUtf8, utf8);
        QCOMPARE(data.SlotLabels[0], label);
        QCOMPARE(data.SlotValues[2], title);
        QCOMPARE(data.UnencodableLines, unencodableLines);
        const QString notice = ReadNotice(data, QStringLiteral("u.csv"));
        QCOMPARE(notice.isEmpty(), !utf8);
        for (const int line : unencodableLines)
            QVERIFY2(notice.contains(QString::number(line)), qPrintable(notice));
        if (unencodableLines.isEmpty()) {
            // Saved as read: a code page 932 file byte for byte (then the empty slots).
            QVERIFY(!WriteOperationDataFile(data, path));
            if (!utf8)
                QVERIFY(ReadBytes(path).startsWith(bytes));
        }
    }

    // The fixture with every code page 932 character is never taken for UTF-8.
    void allCharactersFixtureIsCodePage932() {
        OperationData data;
        QVERIFY(!ReadInto(data, QStringLiteral(TM_TEST_DATA_DIR "/cp932_all.csv")));
        QVERIFY(!data.ReadFromUtf8);
    }

    // The program's code page 932 tables are ICU's Windows-31J converter, with
    // Windows' three control bytes and extra single bytes: for every single
    // byte, every lead and trail byte pair and every character.
    void tablesAgreeWithIcu() {
        QVERIFY(Cp932Icu::IsAvailable());
        int characters = 0;
        for (int b = 0; b < 256; ++b) {
            const QByteArray one(1, char(b));
            QCOMPARE(Cp932::Decode(one), Cp932Icu::Decode(one));
            for (int t = 0; t < 256; ++t) {
                const QByteArray two = one + QByteArray(1, char(t));
                // A non-lead byte followed by another is two characters for both.
                if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
                    const std::optional<QString> text = Cp932::Decode(two);
                    QCOMPARE(text, Cp932Icu::Decode(two));
                    characters += text.has_value();
                }
            }
        }
        QVERIFY(characters > 7000);
        int encodable = 0;
        for (int c = 0; c < 0x10000; ++c) {
            const std::optional<QByteArray> bytes = Cp932::Encode(QString(QChar(char16_t(c))));
            const std::optional<QByteArray> icu =
                (c >= 0xD800 && c <= 0xDFFF) ? std::nullopt : Cp932Icu::Encode(char16_t(c));
            if (bytes != icu)
                QFAIL(qPrintable(QStringLiteral("U+%1").arg(c, 4, 16, QLatin1Char('0'))));
            encodable += bytes.has_value();
        }
        QVERIFY(encodable > 7000);
        QCOMPARE(Cp932::Encode(QStringLiteral("a\U0001F600")), std::nullopt);
    }

    // Whole texts as ICU converts them: 2,000 random runs of characters,
    // decoded and encoded back in one piece.
    void textsAgreeWithIcu() {
        QRandomGenerator random(932);
        QList<QByteArray> characters;
        for (int b = 0x20; b < 0x7F; ++b)
            characters << QByteArray(1, char(b));
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                QByteArray two;
                two.append(char(lead));
                two.append(char(trail));
                if (Cp932Icu::Decode(two))
                    characters << two;
            }
        }
        for (int n = 0; n < 2000; ++n) {
            QByteArray bytes;
            const int length = int(random.bounded(1, 40));
            for (int i = 0; i < length; ++i)
                bytes += characters[qsizetype(random.bounded(characters.size()))];
            const std::optional<QString> text = Cp932::Decode(bytes);
            QCOMPARE(text, Cp932Icu::Decode(bytes));
            QVERIFY(text);
            // Duplicated characters (NEC and IBM rows) encode to one of their forms.
            const std::optional<QByteArray> back = Cp932::Encode(*text);
            QVERIFY(back);
            QCOMPARE(Cp932::Decode(*back), text);
            QStringEncoder icu(Cp932Icu::CodecName, QStringConverter::Flag::Stateless);
            QString icuText = *text;
            for (QChar &c : icuText)
                c = QChar(Cp932Icu::IcuFromWindows(c.unicode()));
            QCOMPARE(*back, QByteArray(icu.encode(icuText)));
        }
    }

  private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestRecordText)
#include "tst_recordtext.moc"
