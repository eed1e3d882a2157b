/*
 * Judges whether a router's name and password can be sent to a hub, and in which form, then puts a
 * refusal into words. check() works on byte counts and contents; refusalText() turns its verdict
 * into text, looked up under the translation context "ytCandidateActorList".
 */
#include "app/workspace/routerpair.h"

#include <QCoreApplication>

namespace routerpair {

namespace {

bool hasControl(const QByteArray& bytes)
{
    for (const char c : bytes) {
        // Where plain char is signed, a UTF-8 byte such as 0xC3 is negative and would pass for a
        // control character without this cast.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F)
            return true;
    }
    return false;
}

}  // namespace

bool ssidAllowed(const QByteArray& ssid)
{
    return !ssid.contains(':') && !hasControl(ssid);
}

Verdict check(const QByteArray& ssid, const QByteArray& password)
{
    if (!ssidAllowed(ssid))
        return Verdict::BadSsid;
    if (ssid.size() > kLongSsidBytes)
        return Verdict::LongSsid;
    // A ':' is allowed here: the split is at the first one, which the name cannot contain.
    if (hasControl(password))
        return Verdict::BadPassword;
    if (password.size() > kLongPasswordBytes)
        return Verdict::LongPassword;
    // Both parts must fit: a 10-byte name with an 18-byte password goes in the long form.
    if (ssid.size() <= kShortSsidBytes && password.size() <= kShortPasswordBytes)
        return Verdict::Short;
    return Verdict::Long;
}

QString refusalText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::BadSsid:
        return QCoreApplication::translate(
            "ytCandidateActorList", "We can't support an SSID containing ':' or control characters.");
    case Verdict::LongSsid:
        return QCoreApplication::translate(
            "ytCandidateActorList", "We can't support such a long SSID.Make it less than 32 characters.");
    case Verdict::BadPassword:
        return QCoreApplication::translate(
            "ytCandidateActorList", "We can't support a PassWord containing control characters.");
    case Verdict::LongPassword:
        return QCoreApplication::translate(
            "ytCandidateActorList", "We can't support such a long PassWord.Make it less than 30 characters.");
    case Verdict::Short:
    case Verdict::Long:
        break;
    }
    return QString();
}

}  // namespace routerpair
