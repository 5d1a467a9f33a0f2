/*
 * Builds the company dialog as one fixed-width column: the logo, an enlarged bold name, a wrapped
 * description, a two-column grid of labelled contacts, a small rights line and a default close
 * button that accepts the dialog. Every widget is parented to the window, so it is destroyed with
 * the window. The mail and web entries are link labels that get both a display text and a URL
 * built from that text.
 */
#include "AboutCompanyForm.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The program instance sets this after it creates the form and sets it back to null before it
// destroys the form.
TAboutCompanyForm* AboutCompanyForm = nullptr;

TAboutCompanyForm::TAboutCompanyForm(QWidget* parent) : TInfoWindow(parent)
{
    setObjectName(QStringLiteral("AboutCompanyForm"));
    setWindowTitle(QStringLiteral("О компании"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 14);
    auto* logo = new QLabel(this);
    logo->setPixmap(QPixmap(QStringLiteral(":/images/logo.png")));
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    auto* name = new QLabel(QStringLiteral("Студия программных решений «Пласт»"), this);
    QFont bold = name->font();
    bold.setBold(true);
    // Three points above the label's default size. The change is made on a copy, so the other
    // labels keep the default font.
    bold.setPointSize(bold.pointSize() + 3);
    name->setFont(bold);
    layout->addWidget(name, 0, Qt::AlignHCenter);
    auto* field =
        new QLabel(QStringLiteral("Программы для учёта и отчётности недропользователей: статистические "
                                  "формы, лицензии, геологические работы и запасы."),
                   this);
    field->setWordWrap(true);
    field->setAlignment(Qt::AlignHCenter);
    layout->addWidget(field);
    layout->addSpacing(8);

    // This grid is made without a parent; addLayout below hands it to the vertical layout, which
    // then owns it.
    auto* contacts = new QGridLayout;
    contacts->setVerticalSpacing(3);
    contacts->addWidget(new QLabel(QStringLiteral("Адрес:"), this), 0, 0);
    contacts->addWidget(new QLabel(QStringLiteral("625000, г. Тюмень, ул. Образцовая, д. 2"), this), 0, 1);
    contacts->addWidget(new QLabel(QStringLiteral("Телефон:"), this), 1, 0);
    contacts->addWidget(new QLabel(QStringLiteral("(3452) 00-00-01"), this), 1, 1);
    contacts->addWidget(new QLabel(QStringLiteral("E-mail:"), this), 2, 0);
    auto* mail = new TLinkLabel(ProgramCredits::SupportMail(),
                                TLinkLabel::MailUrl(ProgramCredits::SupportMail()), this);
    mail->setObjectName(QStringLiteral("lMail"));
    mail->setToolTip(QStringLiteral("Служба поддержки: ") + ProgramCredits::SupportMail());
    contacts->addWidget(mail, 2, 1);
    contacts->addWidget(new QLabel(QStringLiteral("Сайт:"), this), 3, 0);
    auto* web = new TLinkLabel(QStringLiteral("www.plast.example.org"),
                               TLinkLabel::WebUrl(QStringLiteral("www.plast.example.org")), this);
    web->setObjectName(QStringLiteral("lWeb"));
    contacts->addWidget(web, 3, 1);
    // Column 1 takes all the spare width, so the caption column stays only as wide as its widest
    // caption.
    contacts->setColumnStretch(1, 1);
    layout->addLayout(contacts);
    layout->addSpacing(8);
    auto* rights = new QLabel(ProgramCredits::RightsLine(), this);
    rights->setWordWrap(true);
    QFont small = rights->font();
    // One point smaller but never below 6 points: a default of 8 gives 7, and a default of 6 stays
    // at 6.
    small.setPointSize(qMax(6, small.pointSize() - 1));
    rights->setFont(small);
    layout->addWidget(rights);
    B_Close = new QPushButton(QStringLiteral("Закрыть"), this);
    B_Close->setDefault(true);
    connect(B_Close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(B_Close, 0, Qt::AlignRight);
    // Only the width is fixed, so the description and the rights line always wrap at the same
    // width. The height follows the contents.
    setFixedWidth(420);
}
