#pragma once

#include <QString>

#include <functional>

class QWidget;

// Reads the operation data file at path into the record: the one way a file
// is opened, whether by "開   く" on the file selection screen, by a path on
// the command line or by a file dropped onto the editing screen. On success
// the remembered path and name become path's; on failure the operator is
// told why and the record, path and name stay exactly as they were, so a
// later save can never write the old record over the file that failed.
// A file named from outside (the command line, a file manager's "open with",
// a drop) that plainly is no operation data file is opened only when the
// operator says so, since a save would rewrite it into 164 lines.
enum class OpenedFrom { FileSelection, Outside };
bool OpenDataFile(const QString &path, OpenedFrom from = OpenedFrom::FileSelection);

// Makes every wait for file work (open, save, PDF) keep the windows alive,
// with the progress box and its "中止"; the program installs it at start.
void WaitForFileWorkWithProgress();

// A file named from outside the program (command line, file manager) as the
// screens show a path: absolute, with the platform's separators.
QString OutsidePath(const QString &given);

// Opens the file named by a command-line argument, given as its bytes. An
// empty name, or one whose bytes do not survive the conversion to the
// program's text (not valid in the system's encoding), is refused with a
// message saying so: a lookalike name must never open another file.
bool OpenCommandLineFile(const QByteArray &argument);

// Lets the operator drop one "*.csv" file from a file manager anywhere on the
// window, its text boxes included, and opens it with OpenDataFile; opened runs
// after a successful open. Dragging anything else shows that it cannot be
// dropped and does nothing; text dragged between fields still lands as before.
// A ".dxf" drawing dropped the same way goes to drawing; a window without
// opened (or drawing) refuses data files (or drawings).
void AcceptDataFileDrops(QWidget *window, std::function<void()> opened,
                         std::function<void(const QString &drawing)> drawing = {});
