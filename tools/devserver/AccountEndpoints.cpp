/*
 * Serves a development server's account endpoints: sign-up with a phone verification code,
 * sign-in, token refresh, password reset and change, profile and settings. Each handler reads its
 * request body through JsonFields using the Field descriptors below, and turns bad input into
 * ApiResult failures. Password hashing and checking run on Workers. Their completion callbacks
 * look the account up again in DevStore, because it may have changed or been removed meanwhile.
 * Sign-up and reset codes live in separate store tables keyed by the trimmed, lower-cased e-mail;
 * they expire after ten minutes and allow five wrong guesses. Handlers that hash answer through an
 * ApiReply; the others return an ApiResult directly.
 */
#include "AccountEndpoints.h"

#include <QRegularExpression>

#include "Console.h"
#include "DevStore.h"
#include "JsonFields.h"
#include "Workers.h"

using namespace Qt::StringLiterals;

namespace {

// Ten minutes, matching the "valid 10 minutes" text that issueCode prints; changing one without
// the other makes the console message wrong.
constexpr int CodeLifetimeSeconds = 10 * 60;

// The keys of the account endpoints as the person signing up or in knows them.
const Field FirstName{u"first_name"_s, u"your first name"_s};
const Field LastName{u"last_name"_s, u"your last name"_s};
const Field Email{u"email"_s, u"your e-mail address"_s};
// Sign-in sends the e-mail under the key "username", so its description names the e-mail address.
const Field Username{u"username"_s, u"your e-mail address"_s};
const Field Phone{u"phone_number"_s, u"your phone number"_s};
const Field Country{u"country_code"_s, u"your country"_s, Field::Ask::Given};
const Field DeviceInfo{u"device_info"_s, u"the device information"_s, Field::Ask::Given};
const Field Password{u"password"_s, u"your password"_s};
// Shares the key "password" with Password and differs only in its description, so a reset request
// asks for the new password.
const Field ResetPassword{u"password"_s, u"your new password"_s};
const Field CurrentPassword{u"current_password"_s, u"your current password"_s};
const Field NewPassword{u"new_password"_s, u"your new password"_s};
const Field SignUpCode{u"otp"_s, u"the code"_s};
const Field ResetCode{u"code"_s, u"the code"_s};
const Field RefreshToken{u"refresh_token"_s, u"your session"_s, Field::Ask::Given};
const Field Settings{u"data"_s, u"your settings"_s, Field::Ask::Given};
const Field Sound{u"sound"_s, u"the sound setting"_s, Field::Ask::Choose};
// The key is spelled as profile and saveSettings write it back; renaming it here alone would make
// the read and written keys differ.
const Field Notifications{u"notfication"_s, u"the notification setting"_s, Field::Ask::Choose};

bool isEmail(const QString &text)
{
    static const QRegularExpression pattern(u"\\A[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}\\z"_s);
    return pattern.match(text).hasMatch();
}

ApiResult badRequest(const QString &message)
{
    return ApiResult::failure(400, ErrorCode::BadRequest, message);
}

ApiResult wrongCode()
{
    return ApiResult::failure(400, ErrorCode::WrongCode, u"The code is not correct or has expired. Ask for a new one."_s);
}

ApiResult weakPassword()
{
    return ApiResult::failure(400, ErrorCode::WeakPassword,
                              u"The password needs at least 8 characters with an upper-case and a lower-case letter, a digit and one of $@!%*?&#."_s);
}

// Gives the account a fresh code in place of any earlier one and prints it on
// the console, the only place a code ever goes.
void issueCode(QHash<QString, OneTimeCode> &codes, const Account &account, const QString &kind)
{
    // Six random digits, an expiry 600 seconds from now and 5 attempts. QHash::insert replaces any
    // code already stored under the same key, so only the newest code works.
    const OneTimeCode code{Passwords::randomDigits(6), DevStore::now().addSecs(CodeLifetimeSeconds), 5};
    codes.insert(account.email.trimmed().toLower(), code);
    Console::line(u"[code] %1 code for %2: %3 (valid 10 minutes)"_s.arg(kind, account.email, code.code));
}

// Checks a code; a wrong guess uses up one of its attempts. True when it matched,
// and the code is then used up.
bool consumeCode(QHash<QString, OneTimeCode> &codes, const QString &email, const QString &given)
{
    const QString key = email.trimmed().toLower();
    auto it = codes.find(key);
    if (it == codes.end())
        return false;
    // An expired code is dropped and reported like a missing one, so stale entries do not pile up.
    if (it->expires <= DevStore::now()) {
        codes.erase(it);
        return false;
    }
    if (it->code != given.trimmed()) {
        // With 5 attempts, the fifth wrong guess brings the count to 0 and erases the code, so
        // even the right code fails afterwards.
        if (--it->attemptsLeft <= 0)
            codes.erase(it);
        return false;
    }
    // Erased on success as well, so one code verifies only once.
    codes.erase(it);
    return true;
}

// The digits of a phone number, "+" and the spaces between groups left out.
std::optional<QString> phoneDigits(const QString &phone)
{
    // Allows an optional leading "+" and digit groups separated by single spaces; letters, dashes
    // and double spaces are refused.
    static const QRegularExpression pattern(u"\\A\\+?[0-9]+( [0-9]+)*\\z"_s);
    if (!pattern.match(phone).hasMatch())
        return std::nullopt;
    QString digits = phone;
    digits.remove(u'+').remove(u' ');
    // Counted after stripping: "+44 7911 123456" becomes "447911123456", 12 digits, which lies
    // within 7 to 18.
    if (digits.size() < 7 || digits.size() > 18)
        return std::nullopt;
    return digits;
}

// The dial code and the national number of a sign-up's phone. The app sends
// the dial code it offered and the number typed joined ("+93701234567"), and
// not the country picked: where countries share a code (+1, +7, +44) the code
// and the number are all there is to give back. A client that writes a space
// after the dial code ("+44 7911 123456") gives the parts itself; they are kept.
std::optional<PhoneNumber> phoneParts(const QString &phone, const QString &digits, const DialCodes &dialCodes)
{
    const qsizetype space = phone.indexOf(u' ');
    // A space after "+" marks a dial code written apart. For "+44 7911 123456", space is 3,
    // dialCode is "44" and the national number is digits.mid(2), "7911123456". An unknown dial
    // code is refused rather than split another way.
    if (phone.startsWith(u'+') && space > 0) {
        const QString dialCode = phone.mid(1, space - 1);
        if (!dialCodes.contains(dialCode))
            return std::nullopt;
        return PhoneNumber{dialCode, digits.mid(dialCode.size())};
    }
    // Joined input is split against the store's dial code table; signUp reports an empty result as
    // a missing country code.
    return dialCodes.split(digits);
}

ApiResult wrongCredentials()
{
    return ApiResult::failure(400, ErrorCode::WrongCredentials, u"The e-mail or the password is not correct."_s);
}

// Checked for an e-mail without an account, so both answers take the same time.
Passwords::Hash unknownAccountHash(int rounds)
{
    // Built with the server's rounds, so verifying a password against it costs about the same as
    // against a real account's hash.
    return Passwords::Hash{QByteArray(16, 'x'), QByteArray(32, 'x'), rounds};
}

QJsonObject tokenData(const TokenPair &pair)
{
    // The access token goes out twice, under "token" and "access_token".
    return QJsonObject{{u"token"_s, pair.access}, {u"access_token"_s, pair.access}, {u"id_token"_s, pair.id}, {u"refresh_token"_s, pair.refresh}};
}

} // namespace

AccountEndpoints::AccountEndpoints(DevStore &store, Workers &workers)
    : m_store(store)
    , m_workers(workers)
{
}

int AccountEndpoints::rounds() const
{
    // Read from the store options on each call, so a change to the option applies to the next hash
    // made.
    return m_store.options().passwordRounds;
}

// The password is checked on a worker against a copy of the account's hash.
// Should the hash have changed by the time the outcome is back, the check runs
// again, so no answer rests on a password that has been replaced meanwhile.
void AccountEndpoints::checkPassword(const QString &email, const QString &password, const std::optional<QString> &remake,
                                     ApiReply reply, CheckedThen then)
{
    const Account *account = m_store.account(email);
    const Passwords::Hash checked = account ? account->password : unknownAccountHash(rounds());
    struct Outcome
    {
        bool matches = false;
        std::optional<Passwords::Hash> remade;
    };
    m_workers.run(
        [password, checked, remake, rounds = rounds()] {
            Outcome outcome;
            // The new hash is made only after a match, so a wrong password costs a single verify.
            outcome.matches = Passwords::verify(password, checked);
            if (outcome.matches && remake)
                outcome.remade = Passwords::make(*remake, rounds);
            return outcome;
        },
        [this, email, password, remake, checked, reply = std::move(reply), then = std::move(then)](Outcome outcome) {
            Account *account = m_store.account(email);
            if ((account ? account->password : unknownAccountHash(rounds())) != checked)
                return checkPassword(email, password, remake, reply, then);
            // then receives the account looked up anew here, or null. Its result is the reply.
            reply(then(account, outcome.matches, std::move(outcome.remade)));
        });
}

void AccountEndpoints::signUp(ApiCall &call, ApiReply reply)
{
    JsonFields in(call.body);
    const QString firstName = in.text(FirstName).trimmed();
    const QString lastName = in.text(LastName).trimmed();
    const QString email = in.text(Email).trimmed();
    const QString phone = in.text(Phone).trimmed();
    const QString countryCode = in.text(Country, true).trimmed();
    const QString password = in.text(Password);
    // Device information is optional, but when present it must be an object.
    if (call.body.contains(DeviceInfo.key))
        in.object(DeviceInfo);
    // Errors from all the reads above are checked once, here.
    if (!in.ok())
        return reply(badRequest(in.error()));
    if (!isEmail(email))
        return reply(badRequest(u"Please enter a valid e-mail address."_s));
    const std::optional<QString> digits = phoneDigits(phone);
    if (!digits)
        return reply(badRequest(u"Please enter a valid phone number."_s));
    const std::optional<PhoneNumber> parts = phoneParts(phone, *digits, m_store.dialCodes());
    if (!parts)
        return reply(badRequest(u"Please choose your country code."_s));
    if (!Passwords::meetsRule(password))
        return reply(weakPassword());

    const auto emailTaken = [] {
        return ApiResult::failure(409, ErrorCode::EmailTaken, u"An account with this e-mail already exists. Sign in instead."_s);
    };
    // Only a verified account blocks the e-mail; an unverified one is replaced in the callback.
    // Checking before hashing avoids a wasted hash.
    if (const Account *existing = m_store.account(email); existing && existing->verified)
        return reply(emailTaken());

    Account account;
    account.email = email;
    account.firstName = firstName;
    account.lastName = lastName;
    // The country code is stored upper-cased, whatever case the client sent.
    account.countryCode = countryCode.toUpper();
    account.dialCode = parts->dialCode;
    account.nationalNumber = parts->nationalNumber;
    // The account is captured by value and the lambda is mutable, so the finished hash can be set
    // on this copy before it is added.
    m_workers.run([password, rounds = rounds()] { return Passwords::make(password, rounds); },
                  [this, account, reply = std::move(reply), emailTaken](Passwords::Hash hash) mutable {
                      // Another sign-up for this e-mail may have been made meanwhile.
                      if (const Account *existing = m_store.account(account.email)) {
                          if (existing->verified)
                              return reply(emailTaken());
                          m_store.removeAccount(account.email); // an unverified sign-up may start over
                      }
                      account.password = std::move(hash);
                      // The code is issued for the stored account returned by addAccount and keyed
                      // by its normalised e-mail.
                      issueCode(m_store.signUpCodes(), m_store.addAccount(account), u"sign-up"_s);
                      // Tokens are issued even though the account is unverified; only the access
                      // token is returned, together with is_otp_verified false.
                      const TokenPair pair = m_store.issueTokens(account.email);
                      reply(ApiResult::success(QJsonObject{
                          {u"message"_s, u"Your account has been created. Enter the code sent to your phone to verify it."_s},
                          {u"is_otp_verified"_s, false},
                          {u"token"_s, pair.access},
                      }));
                  });
}

void AccountEndpoints::signIn(ApiCall &call, ApiReply reply)
{
    JsonFields in(call.body);
    const QString email = in.text(Username, true).trimmed();
    const QString password = in.text(Password, true);
    if (!in.ok())
        return reply(badRequest(in.error()));

    // A hash of other rounds than the server's (the seed's, under a test
    // setting) is made anew from the password once it has matched.
    const Account *account = m_store.account(email);
    // A rehash is asked for only for an existing account whose hash uses other rounds. The
    // password itself is passed as the replacement, so it is rehashed at the server's rounds.
    const bool remake = account && account->password.rounds != rounds();
    checkPassword(email, password, remake ? std::optional(password) : std::nullopt, std::move(reply),
                  [this](Account *account, bool matches, std::optional<Passwords::Hash> remade) {
                      if (!account || !matches)
                          return wrongCredentials();
                      // The upgraded hash is stored before the verified check, so an unverified
                      // account is upgraded too.
                      if (remade)
                          account->password = std::move(*remade);
                      // NotVerified is revealed only after the password has matched.
                      if (!account->verified)
                          return ApiResult::failure(400, ErrorCode::NotVerified, u"Your phone number is not verified yet. Enter the code we send you."_s);
                      return ApiResult::success(tokenData(m_store.issueTokens(account->email)));
                  });
}

ApiResult AccountEndpoints::refresh(ApiCall &call)
{
    JsonFields in(call.body);
    const QString refreshToken = in.text(RefreshToken, true);
    // Read only so that a malformed value is rejected; it does not choose the account.
    in.optionalText(Email); // sent by the app, possibly null; the token alone decides
    if (!in.ok())
        return badRequest(in.error());
    // A refused rotation, whatever the cause, ends the session with RefreshRefused.
    const std::optional<TokenPair> pair = m_store.rotate(refreshToken);
    if (!pair)
        return ApiResult::failure(400, ErrorCode::RefreshRefused, u"Your session has ended. Please sign in again."_s);
    return ApiResult::success(QJsonObject{{u"access_token"_s, pair->access}, {u"refresh_token"_s, pair->refresh}, {u"id_token"_s, pair->id}});
}

ApiResult AccountEndpoints::requestSignUpCode(ApiCall &call)
{
    // The e-mail comes from the query string, and only its presence is checked, not its form.
    const QString email = call.queryValue(Email.key).trimmed();
    if (email.isEmpty())
        return badRequest(Email.missing());
    const Account *account = m_store.account(email);
    if (!account)
        return ApiResult::failure(404, ErrorCode::NotFound, u"There is no account with this e-mail."_s);
    if (account->verified)
        return ApiResult::failure(400, ErrorCode::AlreadyVerified, u"This account is already verified. Sign in instead."_s);
    issueCode(m_store.signUpCodes(), *account, u"sign-up"_s);
    return ApiResult::success(QJsonObject{{u"message"_s, u"A new verification code has been sent to your phone."_s}});
}

ApiResult AccountEndpoints::verifySignUpCode(ApiCall &call)
{
    JsonFields in(call.body);
    const QString email = in.text(Email).trimmed();
    const QString otp = in.text(SignUpCode);
    if (!in.ok())
        return badRequest(in.error());
    Account *account = m_store.account(email);
    // An unknown e-mail answers like a wrong code.
    if (!account)
        return wrongCode();
    if (account->verified)
        return ApiResult::failure(400, ErrorCode::AlreadyVerified, u"This account is already verified. Sign in instead."_s);
    // consumeCode normalises the e-mail itself, so the case used here does not matter.
    if (!consumeCode(m_store.signUpCodes(), email, otp))
        return wrongCode();
    account->verified = true;
    // Demo orders are given once, at the moment of verification.
    m_store.giveDemoOrders(account->email);
    return ApiResult::success(QJsonObject{{u"message"_s, u"Your phone number has been verified. You can sign in now."_s}});
}

ApiResult AccountEndpoints::requestResetCode(ApiCall &call)
{
    JsonFields in(call.body);
    const QString email = in.text(Email).trimmed();
    if (!in.ok())
        return badRequest(in.error());
    if (!isEmail(email))
        return badRequest(u"Please enter a valid e-mail address."_s);
    // The same answer whether or not the account exists.
    if (const Account *account = m_store.account(email))
        issueCode(m_store.resetCodes(), *account, u"password reset"_s);
    return ApiResult::success(QJsonObject{{u"message"_s, u"If an account exists for this e-mail, a reset code has been sent to it."_s}});
}

void AccountEndpoints::resetPassword(ApiCall &call, ApiReply reply)
{
    JsonFields in(call.body);
    const QString password = in.text(ResetPassword, true);
    const QString code = in.text(ResetCode, true);
    const QString email = in.text(Email, true).trimmed();
    if (!in.ok())
        return reply(badRequest(in.error()));
    // The rule first, so a weak password does not use up the code.
    if (!Passwords::meetsRule(password))
        return reply(weakPassword());
    // The code is used up at once, so it cannot serve twice while hashing.
    if (!m_store.account(email) || !consumeCode(m_store.resetCodes(), email, code))
        return reply(wrongCode());
    m_workers.run([password, rounds = rounds()] { return Passwords::make(password, rounds); },
                  [this, email, reply = std::move(reply)](Passwords::Hash hash) {
                      Account *account = m_store.account(email);
                      if (!account) // an unverified sign-up started over meanwhile
                          return reply(wrongCode());
                      account->password = std::move(hash);
                      // The password-changed flag is set, and every token of the account is
                      // revoked, so existing sessions end.
                      account->passwordChanged = true;
                      m_store.revokeTokens(account->email);
                      reply(ApiResult::success(QJsonObject{{u"message"_s, u"Your password has been reset. Sign in with the new password."_s}}));
                  });
}

void AccountEndpoints::changePassword(ApiCall &call, ApiReply reply)
{
    JsonFields in(call.body);
    const QString current = in.text(CurrentPassword, true);
    const QString next = in.text(NewPassword, true);
    if (!in.ok())
        return reply(badRequest(in.error()));
    // Worked out before the check, so the new password is hashed only when it meets the rule and
    // the current one matches.
    const bool acceptable = Passwords::meetsRule(next);
    checkPassword(call.email, current, acceptable ? std::optional(next) : std::nullopt, std::move(reply),
                  [acceptable](Account *account, bool matches, std::optional<Passwords::Hash> remade) {
                      // A wrong current password is reported before a weak new one.
                      if (!account || !matches)
                          return ApiResult::failure(400, ErrorCode::WrongCredentials, u"The current password is not correct."_s);
                      if (!acceptable)
                          return weakPassword();
                      // remade is set here, because a matching password with an acceptable new one
                      // always asked for a rehash.
                      account->password = std::move(*remade);
                      account->passwordChanged = true;
                      return ApiResult::success(QJsonObject{{u"message"_s, u"Your password has been changed."_s}});
                  });
}

ApiResult AccountEndpoints::profile(ApiCall &call)
{
    // The account is found by the e-mail carried on the call.
    const Account *account = m_store.account(call.email);
    return ApiResult::success(QJsonObject{
        {u"first_name"_s, account->firstName},
        {u"last_name"_s, account->lastName},
        {u"email"_s, account->email},
        {u"is_email_verified"_s, account->emailVerified},
        {u"mobile"_s, QJsonObject{{u"country_code"_s, account->dialCode}, {u"national_number"_s, account->nationalNumber}}},
        {u"is_mobile_verified"_s, account->verified},
        {u"mobile_config"_s, QJsonObject{{u"sound"_s, account->sound}, {u"notfication"_s, account->notfication}}},
    });
}

ApiResult AccountEndpoints::saveSettings(ApiCall &call)
{
    JsonFields in(call.body);
    // The outer body is checked first, so a missing or malformed "data" object is reported before
    // its fields are read.
    JsonFields settings(in.object(Settings));
    if (!in.ok())
        return badRequest(in.error());
    const bool sound = settings.boolean(Sound);
    const bool notfication = settings.boolean(Notifications);
    if (!settings.ok())
        return badRequest(settings.error());
    // Both settings are written only after both booleans have been read without error.
    Account *account = m_store.account(call.email);
    account->sound = sound;
    account->notfication = notfication;
    return ApiResult::success(QJsonObject{
        {u"message"_s, u"Your settings have been saved."_s},
        {u"sound"_s, sound},
        {u"notfication"_s, notfication},
    });
}
