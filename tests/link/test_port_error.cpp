// The serial port's failure texts: taken from the active language with the
// system's number and reason, the advice for a device the user may not open,
// and the stable paths that find a USB adapter in any socket.
#include "base/lang_table.h"
#include "base/own_messages.h"
#include "link/port_error.h"
#include "link/serial_port.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Builds the tail the tests expect after every port message: the errno value and the C library's
// text for it, decoded from the local encoding and wrapped as " (error code N: reason)".
QString Reason(int error)
{
    return QStringLiteral(" (error code %1: ").arg(error) + QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char(')');
}

// Each test starts from the built-in language table and resets it afterwards, so the English table
// loaded by one test cannot change the texts expected by the next.
class PortErrorTest : public ::testing::Test
{
protected:
    void SetUp() override { FillDefaultLangTable(); }
    void TearDown() override { ResetLangTable(); }
};

TEST_F(PortErrorTest, TextsComeFromTheActiveLanguageWithTheSystemsNumberAndReason)
{
    struct Case { PortErrorCode Code; int Message; };
    // Message is the own-message number each code is expected to show; the six codes map to 750
    // through 755 in order.
    const Case cases[] = {
        {PortErrorCode::Open, 750},
        {PortErrorCode::WriteFile, 751},
        {PortErrorCode::ReadFile, 752},
        {PortErrorCode::PurgeComm, 753},
        {PortErrorCode::SetCommState, 754},
        {PortErrorCode::Registry, 755}, // raised by no driver here: the general text
    };
    // The empty name runs the cases against the built-in table first; the second pass loads
    // English.lng, so every expectation goes through OwnMessage of whichever language is active
    // rather than through fixed words.
    for (const char* language : {"", "English.lng"}) {
        SCOPED_TRACE(*language ? language : "built-in");
        if (*language) {
            ASSERT_TRUE(LoadLanguage(QStringLiteral(NM40_LANG_DIR), QString::fromLatin1(language)));
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Message);
            // With a detail, the expected text drops the closing parenthesis of Reason and appends
            // the detail, giving " (error code N: reason: 7 data bits)".
            EXPECT_EQ(PortError(c.Code, EIO).Text(), OwnMessage(c.Message) + Reason(EIO));
            // What the system refused follows its reason.
            EXPECT_EQ(PortError(c.Code, EINVAL, QStringLiteral("7 data bits")).Text(),
                      OwnMessage(c.Message) + Reason(EINVAL).chopped(1) + QStringLiteral(": 7 data bits)"));
        }
    }
    // The English window shows English, not the built-in Russian.
    EXPECT_EQ(PortError(PortErrorCode::ReadFile, EIO).Text(), QStringLiteral("Reading from the COM port failed") + Reason(EIO));
}

TEST_F(PortErrorTest, NoMessageNamesAWindowsFunction)
{
    // Covers each integer from Open to DeviceGone, so a code placed outside that range of the enum
    // is not checked.
    for (int code = int(PortErrorCode::Open); code <= int(PortErrorCode::DeviceGone); ++code)
        for (const char* call : {"WriteFile", "ReadFile", "Comm", "Async", "WaitForEvent"})
            EXPECT_FALSE(PortErrorMessage(PortErrorCode(code)).contains(QLatin1String(call))) << code;
}

TEST_F(PortErrorTest, AccessAdviceNamesTheGroupOnlyWhenJoiningItHelps)
{
    const QString device = QStringLiteral("/dev/ttyUSB0");
    // The DeviceAccess aggregate is filled in order as Known, a name, Group, Mode and InGroup,
    // matching how the fields are read below.
    struct Case { const char* Name; DeviceAccess Access; bool JoinGroup; };
    // Joining is advised only when the group may both read and write (0660) and the user is not
    // yet a member; read-only group access (0640), an owner-only mode or an unknown state give
    // advice without a usermod command.
    const Case cases[] = {
        {"not in the group that may read and write", {true, "root", "dialout", 0660, false}, true},
        {"in the group already", {true, "root", "dialout", 0660, true}, false},
        {"the group may only read", {true, "root", "dialout", 0640, false}, false},
        {"owner only", {true, "root", "root", 0600, false}, false},
        {"nothing known", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The user name passed here is the one that must appear inside the expected usermod
        // command.
        const QString advice = AccessAdvice(device, c.Access, QStringLiteral("anna"));
        EXPECT_TRUE(advice.contains(device)) << advice.toStdString();
        if (c.JoinGroup) {
            EXPECT_EQ(advice, QStringLiteral("Нет доступа к /dev/ttyUSB0: пользователь должен входить в группу "
                                             "\"dialout\", которой принадлежит устройство. Добавьте его (sudo usermod "
                                             "-aG dialout anna), затем выйдите из системы и войдите снова."));
        } else {
            EXPECT_FALSE(advice.contains(QStringLiteral("usermod"))) << advice.toStdString();
            // Without the join advice the text must still show the mode as a leading zero plus
            // three octal digits, e.g. 0640 gives "0640"; when nothing is known a question mark is
            // expected instead.
            const QString mode = c.Access.Known ? QStringLiteral("0%1").arg(c.Access.Mode, 3, 8, QLatin1Char('0'))
                                                : QStringLiteral("?");
            EXPECT_TRUE(advice.contains(mode)) << advice.toStdString();
        }
    }
    // In English too.
    ASSERT_TRUE(LoadLanguage(QStringLiteral(NM40_LANG_DIR), QStringLiteral("English.lng")));
    // After English is loaded, the same first case must give the English wording exactly, so the
    // advice also comes from the active language.
    EXPECT_EQ(AccessAdvice(device, cases[0].Access, QStringLiteral("anna")),
              QStringLiteral("No access to /dev/ttyUSB0: the user must be a member of the group \"dialout\" the device "
                             "belongs to. Add the user (sudo usermod -aG dialout anna), then log out and log in again."));
}

TEST_F(PortErrorTest, ARefusedOpenOfADeviceTellsItsGroupAndMode)
{
    // A regular file created by this process with every permission bit cleared has a known mode of
    // 0000 and belongs to the process's effective group, so group and membership can be checked
    // without a real device.
    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("ttyUSB0"));
    QFile file(device);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(device).constData(), 0), 0);

    // The file takes the effective group of the creating process, so the test expects that group
    // to be reported and InGroup to be true.
    const DeviceAccess access = DeviceAccessOf(device);
    ASSERT_TRUE(access.Known);
    EXPECT_EQ(access.Mode, 0u);
    const group* own = ::getgrgid(::getegid());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(access.Group, QString::fromLocal8Bit(own->gr_name));
    EXPECT_TRUE(access.InGroup) << "the file is in this process's own group";

    // Only Open with EACCES adds the advice, after the message and reason and separated by one
    // space; it must name the path, the group and the mode "0000".
    const QString text = PortError::ForDevice(PortErrorCode::Open, EACCES, device).Text();
    EXPECT_TRUE(text.startsWith(OwnMessage(750) + Reason(EACCES) + QLatin1Char(' '))) << text.toStdString();
    for (const QString& part : {device, access.Group, QStringLiteral("0000")})
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();

    // Other refusals and other failures carry no advice.
    EXPECT_EQ(PortError::ForDevice(PortErrorCode::Open, ENOENT, device).Text(), OwnMessage(750) + Reason(ENOENT));
    // EACCES on a write gets no advice, so the advice is tied to opening, not to the errno alone.
    EXPECT_EQ(PortError::ForDevice(PortErrorCode::WriteFile, EACCES, device).Text(), OwnMessage(751) + Reason(EACCES));
    // A device gone is named, with what to do.
    EXPECT_EQ(PortError::ForDevice(PortErrorCode::DeviceGone, EIO, device).Text(), DeviceGoneMessage(device) + Reason(EIO));
    // SetUp restored the built-in table, so the device-gone text here is the built-in Russian one,
    // naming the path.
    EXPECT_TRUE(DeviceGoneMessage(device).startsWith(QStringLiteral("Устройство ") + device + QStringLiteral(" отключено")));
}

// Through the port itself: root opens any file, so only a user can see this.
TEST_F(PortErrorTest, OpeningADeviceTheUserMayNotUseSaysWhichGroupGivesAccess)
{
    // Root bypasses file permission bits, so Open would succeed and the check would prove nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may open any device";
    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("ttyUSB0"));
    QFile file(device);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(device).constData(), 0), 0);
    SerialPort port;
    PortSettings settings;
    settings.Port = device;
    port.SetSettings(settings);
    // Open must throw a PortError carrying EACCES and the same group and path that ForDevice
    // reports, and the port must stay unconnected afterwards.
    try {
        port.Open();
        ADD_FAILURE() << "opened a device with no access";
    } catch (const PortError& error) {
        EXPECT_EQ(error.SystemError(), EACCES);
        EXPECT_TRUE(error.Text().contains(DeviceAccessOf(device).Group)) << error.Text().toStdString();
        EXPECT_TRUE(error.Text().contains(device)) << error.Text().toStdString();
    }
    EXPECT_FALSE(port.Connected());
}

TEST(StablePath, TheLinkThatLeadsToTheDeviceIsFound)
{
    QTemporaryDir dir;
    QDir root(dir.path());
    ASSERT_TRUE(root.mkdir(QStringLiteral("by-id")));
    // The three plain files act as device nodes; the links in by-id are relative, e.g.
    // "../ttyUSB1", so StablePathOf has to resolve each link against its own directory before
    // comparing it with the device path.
    for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyS0"}) {
        QFile file(root.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString links = root.filePath(QStringLiteral("by-id"));
    // As the system makes them: relative links, one per adapter.
    ASSERT_TRUE(QFile::link(QStringLiteral("../ttyUSB1"), links + QStringLiteral("/usb-Maker_Adapter_B2-if00-port0")));
    ASSERT_TRUE(QFile::link(QStringLiteral("../ttyUSB0"), links + QStringLiteral("/usb-Maker_Adapter_A1-if00-port0")));

    EXPECT_EQ(SerialPort::StablePathOf(root.filePath(QStringLiteral("ttyUSB0")), links),
              links + QStringLiteral("/usb-Maker_Adapter_A1-if00-port0"));
    EXPECT_EQ(SerialPort::StablePathOf(root.filePath(QStringLiteral("ttyUSB1")), links),
              links + QStringLiteral("/usb-Maker_Adapter_B2-if00-port0"));
    // A device with no link, a path that does not exist and a links directory that does not exist
    // each give an empty string.
    EXPECT_TRUE(SerialPort::StablePathOf(root.filePath(QStringLiteral("ttyS0")), links).isEmpty());
    EXPECT_TRUE(SerialPort::StablePathOf(root.filePath(QStringLiteral("ttyUSB9")), links).isEmpty());
    EXPECT_TRUE(SerialPort::StablePathOf(root.filePath(QStringLiteral("ttyUSB0")), root.filePath(QStringLiteral("none"))).isEmpty());
}
} // namespace
