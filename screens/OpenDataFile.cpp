#include "screens/OpenDataFile.h"

#include "data/OperationDataFile.h"
#include "store/ProgramStore.h"
#include "toolkit/Program.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

bool OpenDataFile(const QString &path) {
    if (const std::optional<FileError> error = ReadOperationDataFile(Program().Data, path)) {
        tk::MsgBox(ReadErrorMessage(*error));
        return false;
    }
    OperationData &data = Program().Data;
    data.DataFilePath = path;
    data.DataFileName = QFileInfo(path).fileName();
    if (const QString notice = ReadNotice(data); !notice.isEmpty())
        tk::MsgBox(notice);
    return true;
}

QString OutsidePath(const QString &given) {
    return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(given).absoluteFilePath()));
}

bool OpenCommandLineFile(const QByteArray &argument) {
    if (argument.isEmpty()) {
        tk::MsgBox(QStringLiteral("開くファイルの名前が空です。ファイルを指定して下さい。"));
        return false;
    }
    const QString name = QFile::decodeName(argument);
    if (QFile::encodeName(name) != argument) {
        tk::MsgBox(QStringLiteral("ファイル名「%1」には文字として読めないバイトが含まれているため、"
                                  "開けません。ファイル名を変えてから開いて下さい。")
                       .arg(name));
        return false;
    }
    return OpenDataFile(OutsidePath(name));
}

namespace {

// The file selection screen lists "*.csv" only, and so does a drop accept.
bool IsDataFileName(const QString &path) {
    return path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
}

// The dropped data file, or empty when the drag carries anything else.
QString DroppedDataFile(const QMimeData *mime) {
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1)
        return {};
    const QUrl url = mime->urls().first();
    if (!url.isLocalFile() || !IsDataFileName(url.toLocalFile()))
        return {};
    return url.toLocalFile();
}

class DataFileDrop : public QObject {
  public:
    DataFileDrop(QWidget *window, std::function<void()> opened)
        : QObject(window), m_opened(std::move(opened)) {}

  protected:
    bool eventFilter(QObject *, QEvent *event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (!DroppedDataFile(drag->mimeData()).isEmpty()) {
                drag->acceptProposedAction();
                return true;
            }
            // Files of any other kind are refused here rather than pasted as
            // text into a field; plain text drags go on to the field.
            if (drag->mimeData() && drag->mimeData()->hasUrls()) {
                drag->ignore();
                return true;
            }
            return false;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            const QString file = DroppedDataFile(drop->mimeData());
            if (file.isEmpty())
                return drop->mimeData() && drop->mimeData()->hasUrls();
            drop->acceptProposedAction();
            // Opened once the drop has finished, so that a message box never
            // keeps the file manager waiting for the drop's answer.
            QTimer::singleShot(0, this, [this, path = OutsidePath(file)] {
                if (!tk::ProgramEnded() && OpenDataFile(path) && m_opened)
                    m_opened();
            });
            return true;
        }
        default:
            return false;
        }
    }

  private:
    std::function<void()> m_opened;
};

} // namespace

void AcceptDataFileDrops(QWidget *window, std::function<void()> opened) {
    auto *filter = new DataFileDrop(window, std::move(opened));
    window->setAcceptDrops(true);
    window->installEventFilter(filter);
    for (QWidget *child : window->findChildren<QWidget *>()) {
        if (child->acceptDrops())
            child->installEventFilter(filter);
    }
}
