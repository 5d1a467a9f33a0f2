/*
 * Builds the program dialog: a header row with the logo and an enlarged bold product line, then
 * two rights-holder blocks, then a default close button that accepts the dialog. HolderBlock turns
 * each Holder record into its own grid widget, so both blocks share one look. Every widget is
 * parented to the window or to its block.
 */
#include "AboutProgForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The program instance sets this after it creates the form and sets it back to null before it
// destroys the form.
TAboutProgForm* AboutProgForm = nullptr;

namespace {

// The plain texts of one rights holder. HolderBlock shows the name and years together on one row
// and each other field on its own row, with mail and web shown as links.
struct Holder
{
    QString name;
    QString years;
    QString address;
    QString phones;
    QString mail;
    QString web;
};

// The block returned is already parented to parent, which owns it; the caller only adds it to a
// layout.
QWidget* HolderBlock(const Holder& holder, QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* layout = new QGridLayout(block);
    // Zero margins, so the block lines up with the window's other content instead of being inset a
    // second time.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setVerticalSpacing(2);
    auto* name = new QLabel(holder.name + QStringLiteral(", ") + holder.years, block);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    // Text rows span both columns. The mail and site rows put a caption in column 0 and the link
    // in column 1, which stretches.
    layout->addWidget(name, 0, 0, 1, 2);
    layout->addWidget(new QLabel(holder.address, block), 1, 0, 1, 2);
    layout->addWidget(new QLabel(holder.phones, block), 2, 0, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("E-mail:"), block), 3, 0);
    auto* mail = new TLinkLabel(holder.mail, TLinkLabel::MailUrl(holder.mail), block);
    // The tooltip always names ProgramCredits::SupportMail(), whatever holder.mail is, so both
    // blocks show the same support address on hover.
    mail->setToolTip(QStringLiteral("Служба поддержки: ") + ProgramCredits::SupportMail());
    layout->addWidget(mail, 3, 1);
    layout->addWidget(new QLabel(QStringLiteral("Сайт:"), block), 4, 0);
    layout->addWidget(new TLinkLabel(holder.web, TLinkLabel::WebUrl(holder.web), block), 4, 1);
    layout->setColumnStretch(1, 1);
    return block;
}

} // namespace

TAboutProgForm::TAboutProgForm(QWidget* parent) : TInfoWindow(parent)
{
    setObjectName(QStringLiteral("AboutProgForm"));
    setWindowTitle(QStringLiteral("О программе"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 14);
    auto* head = new QHBoxLayout;
    auto* logo = new QLabel(this);
    logo->setPixmap(QPixmap(QStringLiteral(":/images/logo.png")));
    head->addWidget(logo);
    auto* product = new QLabel(ProgramCredits::ProductLine(), this);
    QFont large = product->font();
    // Five points above the default and bold. The product label is added with stretch 1, so it
    // takes the width beside the logo.
    large.setPointSize(large.pointSize() + 5);
    large.setBold(true);
    product->setFont(large);
    head->addWidget(product, 1);
    layout->addLayout(head);
    layout->addSpacing(8);
    // The braced initialiser fills Holder in field order: name, years, address, phones, mail, web.
    // Swapping two strings swaps their rows without any error.
    layout->addWidget(HolderBlock(
        {QStringLiteral("Центр отраслевой отчётности «Недра-Учёт»"), QStringLiteral("2004–2016"),
         QStringLiteral("123000, г. Москва, ул. Примерная, д. 1"),
         QStringLiteral("Тел.: (495) 000-00-01, факс: (495) 000-00-02"),
         QStringLiteral("info@nedra-uchet.example.org"), QStringLiteral("www.nedra-uchet.example.org")},
        this));
    layout->addSpacing(10);
    // This holder's mail is ProgramCredits::SupportMail(), the same address the tooltips show.
    layout->addWidget(
        HolderBlock({QStringLiteral("Студия программных решений «Пласт»"), QStringLiteral("2008–2016"),
                     QStringLiteral("625000, г. Тюмень, ул. Образцовая, д. 2"),
                     QStringLiteral("Тел.: (3452) 00-00-01, факс: (3452) 00-00-02"),
                     ProgramCredits::SupportMail(), QStringLiteral("www.plast.example.org")},
                    this));
    layout->addSpacing(10);
    B_Close = new QPushButton(QStringLiteral("Закрыть"), this);
    B_Close->setDefault(true);
    connect(B_Close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(B_Close, 0, Qt::AlignRight);
    // This is a minimum width, not a fixed one: this window can be widened, unlike the company
    // dialog.
    setMinimumWidth(460);
}
