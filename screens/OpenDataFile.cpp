#include "screens/OpenDataFile.h"

#include "base/OffThread.h"
#include "store/ProgramStore.h"
#include "toolkit/Program.h"
#include "toolkit/Progress.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWidget>

bool OpenDataFile(const QString &path, OpenedFrom from) {
    OpenFile &file = Program().File;
    const auto accept = [&path](const OperationData &record) {
        if (LooksLikeOperationData(record))
            return true;
        return tk::AskYesNo(QStringLiteral("「%1」は運転データファイルではないようです（%2行）。\n"
                                           "開いて保存すると、164行の運転データファイルに書き換えられます。"
                                           "開きますか？")
                                .arg(QFileInfo(path).fileName())
                                .arg(record.RecordsRead + (record.MoreThanSlots ? 1 : 0) > SlotMap::SlotCount
                                         ? QStringLiteral("164行を超える")
                                         : QString::number(record.RecordsRead)));
    };
    const std::variant<OperationData, FileError> opened =
        from == OpenedFrom::Outside ? file.Open(path, accept) : file.Open(path);
    if (const auto *error = std::get_if<FileError>(&opened)) {
        if (!error->message.isEmpty())
            tk::MsgBox(ReadErrorMessage(*error));
        return false;
    }
    if (const QString notice = ReadNotice(std::get<OperationData>(opened), file.Name()); !notice.isEmpty())
        tk::MsgBox(notice);
    return true;
}

void WaitForFileWorkWithProgress() {
    OffThread::SetWaiter([](OffThread::Job &job, std::chrono::steady_clock::time_point deadline,
                            const QString &activity) {
        // File work started by other work off the window's thread (a drawing
        // read inside the import's own job) waits plainly: only the window's
        // thread may show the box.
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            return job.WaitFinished(std::max(left, std::chrono::milliseconds(0)))
                       ? OffThread::Outcome::Finished
                       : OffThread::Outcome::TimedOut;
        }
        return tk::WaitWithProgress([&job](std::chrono::milliseconds wait) { return job.WaitFinished(wait); },
                                    deadline, activity);
    });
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
    return OpenDataFile(OutsidePath(name), OpenedFrom::Outside);
}

namespace {

// The file selection screen lists "*.csv" only, and so does a drop accept.
bool IsDataFileName(const QString &path) {
    return path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
}

bool IsDrawingName(const QString &path) {
    return path.endsWith(QStringLiteral(".dxf"), Qt::CaseInsensitive);
}

// The one local file a drag carries, or empty.
QString DroppedFile(const QMimeData *mime) {
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1)
        return {};
    const QUrl url = mime->urls().first();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

// A drop is easily made by accident while dragging: updates not yet saved
// are given up only when the operator says so.
bool KeepEditsFor(const QString &dropped) {
    const OpenFile &file = Program().File;
    if (!file.Modified())
        return true;
    return tk::AskYesNo(QStringLiteral("編集中の「%1」には保存していない変更があります。\n"
                                       "「%2」を開くと、その変更は失われます。開きますか？")
                            .arg(file.Name(), QFileInfo(dropped).fileName()));
}

class DataFileDrop : public QObject {
  public:
    DataFileDrop(QWidget *window, std::function<void()> opened, std::function<void(const QString &)> drawing)
        : QObject(window), m_opened(std::move(opened)), m_drawing(std::move(drawing)) {}

  protected:
    bool eventFilter(QObject *, QEvent *event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (Accepted(DroppedFile(drag->mimeData()))) {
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
            const QString file = DroppedFile(drop->mimeData());
            if (!Accepted(file))
                return drop->mimeData() && drop->mimeData()->hasUrls();
            drop->acceptProposedAction();
            if (IsDrawingName(file)) {
                // Taken in once the drop has finished, as a data file is opened.
                QTimer::singleShot(0, this, [this, path = OutsidePath(file)] {
                    if (!tk::ProgramEnded())
                        m_drawing(path);
                });
                return true;
            }
            // Opened once the drop has finished, so that a message box never
            // keeps the file manager waiting for the drop's answer.
            QTimer::singleShot(0, this, [this, path = OutsidePath(file)] {
                if (tk::ProgramEnded() || !KeepEditsFor(path))
                    return;
                if (OpenDataFile(path, OpenedFrom::Outside) && m_opened)
                    m_opened();
            });
            return true;
        }
        default:
            return false;
        }
    }

  private:
    // A data file where the window opens them, a drawing where it takes holes from one.
    bool Accepted(const QString &file) const {
        return (m_opened && IsDataFileName(file)) || (m_drawing && IsDrawingName(file));
    }

    std::function<void()> m_opened;
    std::function<void(const QString &)> m_drawing;
};

} // namespace

void AcceptDataFileDrops(QWidget *window, std::function<void()> opened,
                         std::function<void(const QString &)> drawing) {
    auto *filter = new DataFileDrop(window, std::move(opened), std::move(drawing));
    window->setAcceptDrops(true);
    window->installEventFilter(filter);
    for (QWidget *child : window->findChildren<QWidget *>()) {
        if (child->acceptDrops())
            child->installEventFilter(filter);
    }
}
