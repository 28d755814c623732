/*
 * Maps each sign-up field kind to its view tag, its selected and unselected icon file names and
 * its localised placeholder. initFromInt inverts the tag mapping by asking intRepresentation of
 * every kind, so the two directions always agree.
 */
#include "kit/UserInputType.h"

#include "kit/StringHelpers.h"

UserInputType UserInputType::initFromInt(int value)
{
    // Linear search over all five kinds; a tag that matches none, such as 1999, falls through to
    // FIRSTNAME.
    for (Value kind : {FIRSTNAME, LASTNAME, EMAIL, PASSWORD, PHONE}) {
        if (UserInputType(kind).intRepresentation() == value)
            return kind;
    }
    return FIRSTNAME;
}

int UserInputType::intRepresentation() const
{
    switch (m_value) {
    case FIRSTNAME: return 2000;
    case LASTNAME: return 2001;
    case EMAIL: return 2002;
    // Tags do not follow enum order: PASSWORD takes 2004 and PHONE 2003, so a tag cannot be
    // computed as 2000 plus the enum value.
    case PASSWORD: return 2004;
    case PHONE: return 2003;
    }
    // Reached only for a value outside the enum, which gets the FIRSTNAME tag.
    return 2000;
}

QString UserInputType::selected() const
{
    switch (m_value) {
    // First and last name share one icon pair, here and in unSelected.
    case FIRSTNAME:
    case LASTNAME: return QStringLiteral("ic_sign_up_name_sel.png");
    case EMAIL: return QStringLiteral("ic_sign_up_email_sel.png");
    case PASSWORD: return QStringLiteral("ic_sign_up_pass_sel.png");
    case PHONE: return QStringLiteral("ic_sign_up_phone_sel.png");
    }
    return {};
}

QString UserInputType::unSelected() const
{
    switch (m_value) {
    case FIRSTNAME:
    case LASTNAME: return QStringLiteral("ic_sign_up_name.png");
    case EMAIL: return QStringLiteral("ic_sign_up_email.png");
    case PASSWORD: return QStringLiteral("ic_sign_up_pass.png");
    case PHONE: return QStringLiteral("ic_sign_up_phone.png");
    }
    return {};
}

QString UserInputType::placeholder() const
{
    switch (m_value) {
    case FIRSTNAME: return StringHelpers::localized(QStringLiteral("First_Name"));
    case LASTNAME: return StringHelpers::localized(QStringLiteral("Last_Name"));
    case EMAIL: return StringHelpers::localized(QStringLiteral("Email"));
    case PASSWORD: return StringHelpers::localized(QStringLiteral("Password"));
    case PHONE: return StringHelpers::localized(QStringLiteral("Phone"));
    }
    return {};
}
