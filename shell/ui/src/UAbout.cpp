/*
 * Builds and shows the modal box with the program's name, version, support contacts and a table of
 * connected users. The constructor lays out both tabs without touching the database. FormShow then
 * fills in what is known only at run time: the version of the running executable and, over an open
 * connection, the user rows. The table model and its grid are joined in the constructor, so
 * setting the rows is all that is left to do.
 */
#include "shell/UAbout.h"

#include "grid/GridView.h"
#include "shell/ErrorReport.h"
#include "shell/SoleAttachment.h"
#include "shell/StringDictionary.h"
#include "shell/USplash.h"
#include "shell/UTQConvert.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The product's picture: its letter on the house colours.
QPixmap productPicture(int size, const QFont& base) {
    // A new pixmap holds undefined pixels, so it is cleared before painting; what the background
    // does not cover stays transparent.
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    PaintBrandBackground(p, pm.rect());
    QFont f = base;
    f.setBold(true);
    // Three fifths of the side in whole pixels, so the letter keeps its proportion to the picture:
    // a side of 96 gives 57.
    f.setPixelSize(size * 3 / 5);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("Б"));
    return pm;
}

} // namespace

TFrmAbout::TFrmAbout(FbConnection* conn, QWidget* parent) : TMyForm<QDialog>(parent), m_conn(conn) {
    setObjectName(QStringLiteral("FrmAbout"));
    setWindowTitle(QStringLiteral("О программе"));
    setFixedContent(true);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));

    auto* main = new QWidget(PageControl);
    auto* title = new QLabel(Dict::ProgramName, main);
    QFont big = title->font();
    big.setBold(true);
    // Scaled from the label's own font, so the heading follows the desktop's font size: 10 points
    // become 16.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    title->setFont(big);
    // This text stands only until FormShow puts the executable's version in its place.
    Version = new QLabel(QStringLiteral("версия 4"), main);
    Version->setObjectName(QStringLiteral("Version"));
    Version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* supportCaption = new QLabel(QStringLiteral("Техническая поддержка:"), main);
    auto* support = new QLabel(QStringLiteral("телефон: +7 (800) 555-01-27\n"
                                              "эл. почта: support@selvant.example\n"
                                              "сайт: www.selvant.example"),
                               main);
    support->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* maker = new QLabel(QStringLiteral("© Селвант"), main);
    Image = new QLabel(main);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setPixmap(productPicture(96, font()));

    auto* texts = new QVBoxLayout;
    texts->addWidget(title);
    texts->addWidget(Version);
    texts->addSpacing(12);
    texts->addWidget(supportCaption);
    texts->addWidget(support);
    // The stretch takes the spare height and keeps the maker's line at the bottom of the tab.
    texts->addStretch(1);
    texts->addWidget(maker);
    auto* mainLay = new QHBoxLayout(main);
    mainLay->addWidget(Image, 0, Qt::AlignTop);
    mainLay->addSpacing(12);
    mainLay->addLayout(texts, 1);
    PageControl->addTab(main, QStringLiteral("Основные"));

    auto* users = new QWidget(PageControl);
    // The first list names the fields in the order in which FormShow fills each row; the second
    // gives their captions and, for the number, right alignment. A change of field order must be
    // made in both places.
    dxMemData1 = new MemTableModel(
        {QStringLiteral("RECNO"), QStringLiteral("FTIME"), QStringLiteral("COMP"),
         QStringLiteral("USR")},
        {{QStringLiteral("RECNO"), QStringLiteral("№"), Qt::AlignRight | Qt::AlignVCenter},
         {QStringLiteral("FTIME"), QStringLiteral("Время")},
         {QStringLiteral("COMP"), QStringLiteral("Компьютер")},
         {QStringLiteral("USR"), QStringLiteral("Пользователь")}},
        this);
    cxGrid1 = new GridView(users);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setGridModel(dxMemData1);
    auto* usersLay = new QVBoxLayout(users);
    usersLay->addWidget(cxGrid1);
    PageControl->addTab(users, QStringLiteral("Подключенные пользователи"));

    // OK is the default button and, as Esc closes any dialog, the cancel one too.
    BtnOk = new QPushButton(QStringLiteral("OK"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOk);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(PageControl, 1);
    lay->addLayout(buttons);
}

TFrmAbout::~TFrmAbout() = default;

// The dialog lives on the stack and exec returns only when it closes, so the connection must stay
// valid until then.
void TFrmAbout::Execute(FbConnection* conn, QWidget* parent) {
    TFrmAbout dlg(conn, parent);
    dlg.exec();
}

void TFrmAbout::FormShow() {
    TMyForm<QDialog>::FormShow();
    Version->setText(GetFileVersion(QCoreApplication::applicationFilePath()));
    // Without an open connection the table stays empty, while the version above is already set.
    if (!m_conn || !m_conn->isOpen())
        return;
    // A list that cannot be read says why and stays empty; the box opens all the same.
    RunGuarded([this] {
        std::vector<std::vector<FbValue>> rows;
        // The number is taken from the size before the row is added, so the first user gets 1 and
        // the second 2.
        for (const ConnectedUser& u : ConnectedUsers(*m_conn))
            rows.push_back({int(rows.size()) + 1, u.since, u.computer, u.user});
        // Handed over only once the whole list is read, so an error halfway leaves no partial list
        // in the table.
        dxMemData1->setRows(std::move(rows));
    });
}
