/*
 * Searches a QTextEdit and shows the match as the editor's own selection. m_matches caches the
 * start positions and m_stale says when they are out of date: a document change just sets the
 * flag, and the next search, count or open rebuilds the list. findNext, findPrevious and restart
 * look up a position in that sorted list by binary search and pass the index to select, which
 * moves the selection and updates the count. Each of them refreshes first, because positions from
 * an earlier text would select the wrong characters.
 */
#include "findbar.h"

#include "ui_findbar.h"

#include <QGuiApplication>
#include <QShortcut>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>

FindBar::FindBar(QTextEdit *editor, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::FindBar)
    , m_editor(editor)
{
    ui->setupUi(this);
    fitTextButtons();
    connect(ui->lineEdit_find, &QLineEdit::textChanged, this, &FindBar::restart);
    connect(ui->btn_matchCase, &QToolButton::toggled, this, &FindBar::restart);
    connect(ui->btn_next, &QToolButton::clicked, this, &FindBar::findNext);
    connect(ui->btn_previous, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(ui->btn_close, &QToolButton::clicked, this, &FindBar::dismiss);
    connect(ui->lineEdit_find, &QLineEdit::returnPressed, this, [this] {
        if (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier)
            findPrevious();
        else
            findNext();
    });
    addShortcut(QKeySequence::FindNext, &FindBar::findNext);
    addShortcut(QKeySequence::FindPrevious, &FindBar::findPrevious);
    addShortcut(QKeySequence(Qt::Key_Escape), &FindBar::dismiss);
    // Appended lines are counted when the operator next searches, not on
    // every append of a busy console.
    connect(editor->document(), &QTextDocument::contentsChanged, this, [this] { m_stale = true; });
}

FindBar::~FindBar()
{
    delete ui;
}

// The style pads a text button well beyond its text; as narrow as the arrow
// buttons where the text allows, they leave the room to the search field.
void FindBar::fitTextButtons()
{
    const int arrowWidth = ui->btn_next->sizeHint().width();
    for (QToolButton *button : {ui->btn_matchCase, ui->btn_close}) {
        const int textWidth = button->fontMetrics().boundingRect(button->text()).width();
        button->setFixedWidth(qMax(arrowWidth, textWidth + 8));
    }
}

void FindBar::addShortcut(const QKeySequence &keys, void (FindBar::*slot)())
{
    auto *shortcut = new QShortcut(keys, this);
    // The keys work while the focus is in the bar or its children, so Escape elsewhere in the
    // window keeps its own meaning.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, slot);
}

void FindBar::open()
{
    const QString selected = m_editor->textCursor().selectedText();
    // selectedText puts U+2029 between paragraphs where toPlainText has a line feed, so a text
    // across paragraphs would not be found.
    if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator))
        ui->lineEdit_find->setText(selected);
    show();
    ui->lineEdit_find->selectAll();
    ui->lineEdit_find->setFocus();
    // setText emits nothing when the text is unchanged, so restart may not have run; this catches
    // up with lines appended meanwhile.
    refreshMatches();
    showCount();
}

void FindBar::setSearchText(const QString &text)
{
    ui->lineEdit_find->setText(text);
}

QString FindBar::searchText() const
{
    return ui->lineEdit_find->text();
}

int FindBar::matchCount()
{
    refreshMatches();
    return m_matches.size();
}

void FindBar::findNext()
{
    refreshMatches();
    if (m_matches.isEmpty())
        return showCount();
    const QTextCursor cursor = m_editor->textCursor();
    // A selected match must lead to the one after it, while a bare cursor may take a match that
    // starts right there. With matches at 4, 10 and 20, a selection starting at 10 leads to 20 and
    // a cursor at 10 to 10; past 20 the search wraps to 4.
    const auto after = cursor.hasSelection()
        ? std::upper_bound(m_matches.cbegin(), m_matches.cend(), cursor.selectionStart())
        : std::lower_bound(m_matches.cbegin(), m_matches.cend(), cursor.position());
    select(after == m_matches.cend() ? 0 : int(after - m_matches.cbegin()));
}

void FindBar::findPrevious()
{
    refreshMatches();
    if (m_matches.isEmpty())
        return showCount();
    const int start = m_editor->textCursor().selectionStart();
    // This is the first match not before the selection, so the one ahead of it is wanted: from 10
    // that is 4, and from 4 the search wraps to the last.
    const auto before = std::lower_bound(m_matches.cbegin(), m_matches.cend(), start);
    select(before == m_matches.cbegin() ? m_matches.size() - 1
                                        : int(before - m_matches.cbegin()) - 1);
}

void FindBar::dismiss()
{
    hide();
    m_editor->setFocus();
}

// A changed text or case searches again from the start of the current
// match, so that typing on extends the match in place.
void FindBar::restart()
{
    m_stale = true;
    refreshMatches();
    QTextCursor cursor = m_editor->textCursor();
    if (m_matches.isEmpty()) {
        // A selection left from the former text would look like a match.
        cursor.clearSelection();
        m_editor->setTextCursor(cursor);
        return showCount();
    }
    const auto from
        = std::lower_bound(m_matches.cbegin(), m_matches.cend(), cursor.selectionStart());
    select(from == m_matches.cend() ? 0 : int(from - m_matches.cbegin()));
}

// The document's plain text keeps every character at its document position,
// so positions found in it select the same text in the editor.
void FindBar::refreshMatches()
{
    if (!m_stale)
        return;
    m_stale = false;
    m_matches.clear();
    m_current = -1;
    const QString needle = ui->lineEdit_find->text();
    // An empty needle is found at every position and would never advance the loop below.
    if (needle.isEmpty())
        return;
    const QString text = m_editor->document()->toPlainText();
    const Qt::CaseSensitivity cs = caseSensitivity();
    // Matches do not overlap: "aa" in "aaaa" gives 0 and 2.
    for (int at = text.indexOf(needle, 0, cs); at >= 0;
         at = text.indexOf(needle, at + needle.size(), cs))
        m_matches.append(at);
    const QTextCursor cursor = m_editor->textCursor();
    const auto selected
        = std::lower_bound(m_matches.cbegin(), m_matches.cend(), cursor.selectionStart());
    // The selection counts as the current match when it starts at one and is as long as the text;
    // otherwise m_current stays -1 and the count shows the total alone.
    if (selected != m_matches.cend() && *selected == cursor.selectionStart()
        && cursor.selectionEnd() - cursor.selectionStart() == needle.size())
        m_current = int(selected - m_matches.cbegin());
}

void FindBar::select(int index)
{
    const int start = m_matches.at(index);
    QTextCursor cursor(m_editor->document());
    cursor.setPosition(start);
    cursor.setPosition(start + ui->lineEdit_find->text().size(), QTextCursor::KeepAnchor);
    m_editor->setTextCursor(cursor);
    m_current = index;
    showCount();
}

// An empty count takes no room from the search field.
void FindBar::showCount()
{
    ui->label_count->setHidden(ui->lineEdit_find->text().isEmpty());
    if (ui->lineEdit_find->text().isEmpty())
        ui->label_count->clear();
    else if (m_matches.isEmpty())
        ui->label_count->setText(tr("无结果"));
    else if (m_current < 0)
        ui->label_count->setText(tr("共 %1").arg(m_matches.size()));
    else
        ui->label_count->setText(tr("%1/%2").arg(m_current + 1).arg(m_matches.size()));
}

Qt::CaseSensitivity FindBar::caseSensitivity() const
{
    return ui->btn_matchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
}
