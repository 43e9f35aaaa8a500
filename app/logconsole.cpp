#include "logconsole.h"

#include "consoleexcerpt.h"
#include "consolelimit.h"
#include "filesaver.h"
#include "findbar.h"
#include "highlighter.h"
#include "setting.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFont>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

QString messageParagraph(const QString &text, int level)
{
    // Service replies and file names reach these levels: escape them so that
    // outside text can never become console markup.
    switch (level) {
    case 1:
        return QStringLiteral("<p style=\"font-family:verdana;color:red\">[Error] %1</p>")
            .arg(text.toHtmlEscaped());
    case 2:
        return QStringLiteral("<p style=\"font-family:verdana;color:#FF00FF\">[Warning] %1</p>")
            .arg(text.toHtmlEscaped());
    case 3:
        return QStringLiteral("<p style=\"font-family:verdana;color:black\">[Debug] %1</p>")
            .arg(text.toHtmlEscaped());
    default:
        return text;
    }
}

// The formats the HTML paragraph <p style="font-family:verdana;color:blue">
// gives its text.
QTextCharFormat stampFormat()
{
    QTextCharFormat format;
    format.setForeground(QColor(Qt::blue));
    // Through a font, the format takes the family properties that this Qt's
    // HTML parser sets: both on Qt 5, the list alone on Qt 6.
    QFont font;
    font.setFamily(QStringLiteral("verdana"));
    font.setFamilies({QStringLiteral("verdana")});
    format.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
    return format;
}

// An HTML paragraph's margins, which the first block of the console takes.
QTextBlockFormat paragraphBlockFormat()
{
    QTextBlockFormat format;
    format.setTopMargin(12);
    format.setBottomMargin(12);
    return format;
}

} // namespace

LogConsole::LogConsole(QTextEdit *console)
    : QObject(console)
    , m_console(console)
    , m_find(addAction(tr("查找…"), &LogConsole::openFind))
    , m_copyAll(addAction(tr("复制全部"), &LogConsole::copyAll))
    , m_save(addAction(tr("保存日志…"), &LogConsole::saveLog))
{
    // Nothing in the read-only console can be undone; keeping each append
    // for undo only costs memory.
    console->setUndoRedoEnabled(false);
    m_find->setShortcut(QKeySequence::Find);
    m_find->setShortcutContext(Qt::WindowShortcut);
    console->addAction(m_find);
    console->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(console, &QWidget::customContextMenuRequested, this, &LogConsole::showContextMenu);
    followEnd();
    makeRoomForFindBar();
    connect(console->document(), &QTextDocument::contentsChanged, this, [this] {
        if (!m_entryBlocks.empty() && m_console->document()->isEmpty())
            noticeCleared();
    });
    setLimit(ConsoleLimit::read(Setting::settings()));
    connect(Setting::instance(), &Setting::settingsLoaded, this,
            [this] { setLimit(ConsoleLimit::read(Setting::settings())); });
}

// A re-layout (the console narrowed and re-wrapped, say) moves the end away
// from the view without the operator's doing; only a scroll of the operator's
// decides whether the view follows new output.
void LogConsole::followEnd()
{
    QScrollBar *bar = m_console->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int value) { m_following = value >= bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (m_following && m_console->isReadOnly())
            bar->setValue(maximum);
    });
}

QAction *LogConsole::addAction(const QString &text, void (LogConsole::*slot)())
{
    auto *action = new QAction(text, this);
    connect(action, &QAction::triggered, this, slot);
    return action;
}

FindBar *LogConsole::findBar()
{
    if (!m_findBar) {
        m_findBar = new FindBar(m_console);
        // As wide as the console below it, however wide its column grows.
        m_findBar->setMaximumWidth(m_console->maximumWidth());
        m_findBar->hide();
        if (m_column)
            m_column->insertWidget(0, m_findBar);
    }
    return m_findBar;
}

// The console moves, still empty, into a box that takes its slot in the
// layout and keeps its place and size limits; the find bar joins it later.
// Moving a console that holds a long log would lay all of it out again.
void LogConsole::makeRoomForFindBar()
{
    QWidget *parent = m_console->parentWidget();
    QLayout *layout = parent ? parent->layout() : nullptr;
    auto *box = new QWidget(parent);
    // The layout hands back the console's old item, which is ours to delete.
    QLayoutItem *old = layout ? layout->replaceWidget(m_console, box) : nullptr;
    if (!old) {
        delete box;
        return;
    }
    delete old;
    const bool hidden = m_console->isHidden();
    m_column = new QVBoxLayout(box);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The box takes the console's size limits, or it would claim the width
    // the console leaves to the panels.
    m_column->setSizeConstraint(QLayout::SetMinAndMaxSize);
    m_column->addWidget(m_console);
    // Widgets moved into a shown window stay hidden until told otherwise.
    m_console->setHidden(hidden);
    box->setHidden(hidden);
}

void LogConsole::appendEntry(const QString &stamp, const QString &message, int level)
{
    static const QTextCharFormat stampStyle = stampFormat();
    QScrollBar *bar = m_console->verticalScrollBar();
    const bool atBottom = m_console->isReadOnly() ? m_following : m_console->textCursor().atEnd();
    // One edit for both paragraphs, so that the console lays out and
    // colours the entry once.
    QTextCursor entry(m_console->document());
    QTextDocument *document = m_console->document();
    const int blocksBefore = document->isEmpty() ? 0 : document->blockCount();
    entry.beginEditBlock();
    append(stamp, &stampStyle);
    append(messageParagraph(ConsoleExcerpt::of(message), level));
    entry.endEditBlock();
    m_entryBlocks.push_back(document->blockCount() - blocksBefore);
    dropOldest();
    // Only once the edit has ended is the entry laid out and the range grown.
    if (atBottom)
        bar->setValue(bar->maximum());
}

void LogConsole::setLimit(int entries)
{
    m_limit = qMax(0, entries);
    dropOldest();
}

// The dropped entries go in one edit of the document's start, apart from the
// append, so that only the first blocks are coloured again and the blocks
// after them keep their comment state through the notice.
void LogConsole::dropOldest()
{
    // Every block after a cut is laid out again: cutting each time the limit
    // is passed would cost every entry a layout of the whole console, so the
    // console runs a sixteenth over it before it cuts back to the limit.
    if (m_limit == 0 || int(m_entryBlocks.size()) <= m_limit + m_limit / 16)
        return;
    int dropped = 0;
    while (int(m_entryBlocks.size()) > m_limit) {
        dropped += m_entryBlocks.front();
        m_entryBlocks.pop_front();
    }
    QTextDocument *document = m_console->document();
    const int first = m_hasNotice ? 1 : 0;
    if (first + dropped >= document->blockCount()) {
        // The text was replaced behind the console's back; count afresh.
        m_entryBlocks.clear();
        return;
    }
    const QTextBlock last = document->findBlockByNumber(first + dropped - 1);
    QTextBlockFormat noticeFormat;
    noticeFormat.setProperty(Highlighter::CarriedStateProperty, qMax(0, last.userState()));
    QTextCursor cut(document);
    cut.beginEditBlock();
    if (m_hasNotice) {
        cut.setPosition(document->findBlockByNumber(first).position());
        cut.setPosition(last.next().position(), QTextCursor::KeepAnchor);
        cut.removeSelectedText();
        cut.setPosition(0);
    } else {
        // The dropped text but its last block break gives way to the notice.
        cut.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
        QTextCharFormat noticeText;
        noticeText.setForeground(QColor(Qt::gray));
        cut.insertText(tr("更早的记录已移出控制台，可在 历史 中查看"), noticeText);
        m_hasNotice = true;
    }
    cut.setBlockFormat(noticeFormat);
    cut.endEditBlock();
}

// The operator's clear leaves the allocator holding the console's memory
// unless it is told to give it back.
void LogConsole::noticeCleared()
{
    m_entryBlocks.clear();
    m_hasNotice = false;
#if defined(__GLIBC__)
    QTimer::singleShot(0, this, [] { malloc_trim(0); });
#endif
}

// QTextEdit::append, step by step, so that the stamp's paragraph need not go
// through the HTML parser: the same blocks with the same formats come out,
// the new block taking its formats from the operator's cursor as append's
// does. Without a paragraph format the text goes in as append puts it,
// markup or plain. The caller keeps the view at the bottom.
void LogConsole::append(const QString &text, const QTextCharFormat *paragraph)
{
    const QTextCursor cursor = m_console->textCursor();
    QTextDocument *document = m_console->document();
    QTextCursor end(document);
    end.beginEditBlock();
    end.movePosition(QTextCursor::End);
    const bool first = document->isEmpty();
    if (first)
        end.setCharFormat(cursor.charFormat());
    else
        end.insertBlock(cursor.blockFormat(), cursor.charFormat());
    const QTextCharFormat kept = cursor.charFormat();
    if (!paragraph) {
        if (Qt::mightBeRichText(text))
            end.insertHtml(text);
        else
            end.insertText(text);
    } else {
        // An HTML paragraph in an empty document lends the first block its own formats.
        if (first) {
            end.setBlockFormat(paragraphBlockFormat());
            end.setBlockCharFormat(*paragraph);
        }
        end.insertText(text, *paragraph);
    }
    if (!cursor.hasSelection())
        m_console->setCurrentCharFormat(kept);
    end.endEditBlock();
}

QMenu *LogConsole::createContextMenu(const QPoint &position)
{
    QMenu *menu = m_console->createStandardContextMenu(position);
    menu->addSeparator();
    menu->addAction(m_find);
    menu->addAction(m_copyAll);
    menu->addAction(m_save);
    const bool empty = m_console->document()->isEmpty();
    m_copyAll->setEnabled(!empty);
    m_save->setEnabled(!empty);
    return menu;
}

void LogConsole::showContextMenu(const QPoint &position)
{
    QMenu *menu = createContextMenu(position);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_console->viewport()->mapToGlobal(position));
}

void LogConsole::openFind()
{
    findBar()->open();
}

void LogConsole::copyAll()
{
    QApplication::clipboard()->setText(m_console->toPlainText());
}

void LogConsole::saveLog()
{
    const QString name
        = QStringLiteral("lumora-pos-%1.log")
              .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")));
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QDir(folder).exists())
        folder = QDir::homePath();
    const QString path = QFileDialog::getSaveFileName(m_console->window(), tr("保存日志"),
                                                      QDir(folder).filePath(name),
                                                      tr("日志文件 (*.log *.txt);;所有文件 (*)"));
    if (!path.isEmpty())
        saveTo(path);
}

bool LogConsole::saveTo(const QString &path)
{
    QString error;
    const QByteArray text = m_console->toPlainText().toUtf8();
    if (FileSaver::save(path, text, &error) == FileSaver::Failure::None)
        return true;
    QMessageBox::warning(m_console->window(), tr("保存日志"),
                         tr("日志未能保存到 %1：\n%2").arg(QDir::toNativeSeparators(path), error));
    return false;
}
