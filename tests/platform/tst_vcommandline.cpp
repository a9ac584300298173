/*
 * Checks a parser that turns one shell-like line into steps, each a pipeline of commands with
 * their words and redirections, without running anything. Accepted lines are compared through
 * logFields(), a flat list in which operators and redirections carry a leading backslash, and
 * structure() looks at the parsed tree itself. A refused line must give an error text and no steps
 * at all. The last tests cover the escaping of log fields and the masking of secrets, in word
 * lists as well as in free text.
 */
#include "krtest.h"
#include "vcommandline.h"

// The grammar the runner accepts under a sysroot. Accepted lines are checked
// through their log fields, which spell out words, operators and redirections.
class TestVCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void accepted_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("simple") << "poweroff" << QStringList{"poweroff"};
        QTest::newRow("blanks and tabs") << "  iw \tdev  wlan0 link " << QStringList{"iw", "dev", "wlan0", "link"};
        QTest::newRow("and") << "stty -F /dev/ttyS1 1152000 && echo s > /dev/ttyS1 && poweroff"
                             << QStringList{"stty", "-F", "/dev/ttyS1", "1152000", "\\&&", "echo", "s",
                                            "\\>/dev/ttyS1", "\\&&", "poweroff"};
        // The closing semicolon starts no further step, so it leaves no field behind; only the one
        // between the commands is logged.
        QTest::newRow("sequence, trailing ;") << "sync; reboot;" << QStringList{"sync", "\\;", "reboot"};
        QTest::newRow("pipe") << "pactl list | cat" << QStringList{"pactl", "list", "\\|", "cat"};
        QTest::newRow("single quotes keep ; and blanks")
            << "echo 'x; touch /tmp/pwned'" << QStringList{"echo", "x; touch /tmp/pwned"};
        // A quoted part joins the text it touches, so name= and the quoted words form one
        // argument. The explicit 1> logs as a plain >, since both mean standard output.
        QTest::newRow("quotes join into one word")
            << "amixer cset numid=10,iface=MIXER,name='AIF1 Data Digital ADC Capture Switch' on 1>/dev/null"
            << QStringList{"amixer", "cset", "numid=10,iface=MIXER,name=AIF1 Data Digital ADC Capture Switch",
                           "on", "\\>/dev/null"};
        QTest::newRow("quoted word then comma") << "amixer -c 0 sset 'ADC Gain',0 3"
                                                << QStringList{"amixer", "-c", "0", "sset", "ADC Gain,0", "3"};
        QTest::newRow("double quotes") << "date -s \"2026-01-02 03:04:05\""
                                       << QStringList{"date", "-s", "2026-01-02 03:04:05"};
        // Inside double quotes a backslash is dropped before a quote, backslash, dollar or
        // backtick, but kept before x. The two backslashes left in the word are then doubled by
        // the log escaping.
        QTest::newRow("escapes in double quotes") << "echo \"a\\\"b\\\\c\\$d\\`e\\x\""
                                                  << QStringList{"echo", "a\"b\\\\c$d`e\\\\x"};
        // Quotes with nothing between them still make an argument, so the empty word must not
        // vanish.
        QTest::newRow("empty quoted word") << "echo '' x" << QStringList{"echo", "", "x"};
        // The command log is split at tabs, so a raw tab within a word would look like the start
        // of a new field.
        QTest::newRow("tab inside quotes is escaped") << "echo 'a\tb'" << QStringList{"echo", "a\\tb"};
        QTest::newRow("append") << "echo x >> /var/log/a" << QStringList{"echo", "x", "\\>>/var/log/a"};
        QTest::newRow("stderr") << "cat x 2>/tmp/e" << QStringList{"cat", "x", "\\2>/tmp/e"};
        QTest::newRow("stderr append") << "cat x 2>> /tmp/e" << QStringList{"cat", "x", "\\2>>/tmp/e"};
        QTest::newRow("merge after stdout") << "cat x >/tmp/o 2>&1"
                                            << QStringList{"cat", "x", "\\>/tmp/o", "\\2>&1"};
        QTest::newRow("word glued to >") << "echo a>/tmp/o" << QStringList{"echo", "a", "\\>/tmp/o"};
        // An unquoted 2 right before > would name the error stream; in quotes it is an ordinary
        // argument and > means standard output.
        QTest::newRow("quoted digit is a word") << "echo '2'>/tmp/o" << QStringList{"echo", "2", "\\>/tmp/o"};
        QTest::newRow("quoted target") << "echo a > '/tmp/a b'" << QStringList{"echo", "a", "\\>/tmp/a b"};
        QTest::newRow("percent and colon") << "date -s 07:05" << QStringList{"date", "-s", "07:05"};
        QTest::newRow("mixed") << "a && b | c ; d"
                               << QStringList{"a", "\\&&", "b", "\\|", "c", "\\;", "d"};
    }
    void accepted()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, fields);
        const VCommandLine parsed = VCommandLine::parse(line);
        QVERIFY2(parsed.ok(), qPrintable(parsed.error));
        QCOMPARE(parsed.logFields(), fields);
    }

    void structure()
    {
        const VCommandLine p = VCommandLine::parse("a x && b | c 2>&1 ; d > /o");
        QVERIFY(p.ok());
        QCOMPARE(p.steps.size(), 3);
        // The join says how a step hangs on the one before it: the first is Start, && gives And,
        // and a semicolon gives Then. A pipe makes no new step but adds a command to the pipeline,
        // so b and c share step 1.
        QCOMPARE(p.steps[0].join, VCommandStep::Start);
        QCOMPARE(p.steps[1].join, VCommandStep::And);
        QCOMPARE(p.steps[2].join, VCommandStep::Then);
        QCOMPARE(p.steps[1].pipeline.size(), 2);
        QCOMPARE(p.steps[1].pipeline[1].argv, QStringList{"c"});
        // 2>&1 is kept as a redirection flagged toStdout, whereas > /o has a target path and
        // descriptor 1.
        QVERIFY(p.steps[1].pipeline[1].redirects[0].toStdout);
        QCOMPARE(p.steps[2].pipeline[0].redirects[0].target, QString("/o"));
        QCOMPARE(p.steps[2].pipeline[0].redirects[0].fd, 1);
        QVERIFY(!p.steps[2].pipeline[0].redirects[0].append);
    }

    void refused_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("empty") << "";
        QTest::newRow("blank") << "   ";
        QTest::newRow("command substitution") << "echo $(id)";
        // Double quotes do not protect a dollar sign, so this is refused like the bare form. A
        // backslash before the dollar makes it plain text, as the accepted rows show.
        QTest::newRow("substitution in double quotes") << "echo \"$(id)\"";
        QTest::newRow("backticks") << "echo `id`";
        QTest::newRow("variable") << "echo $HOME";
        QTest::newRow("variable in double quotes") << "echo \"$HOME\"";
        QTest::newRow("or") << "a || b";
        // Wildcards are refused rather than passed on as plain characters, which a command would
        // take literally where a shell would expand them.
        QTest::newRow("glob star") << "rm -rf /etc/NetworkManager/system-connections/*";
        QTest::newRow("glob question") << "ls a?";
        QTest::newRow("glob bracket") << "ls [ab]";
        QTest::newRow("background") << "a & b";
        QTest::newRow("trailing background") << "sleep 5 &";
        QTest::newRow("input redirection") << "cat < /etc/passwd";
        QTest::newRow("here-doc") << "cat <<EOF";
        QTest::newRow("subshell") << "(echo x)";
        QTest::newRow("brace group") << "{ echo x; }";
        QTest::newRow("newline") << "echo a\necho b";
        // A line break is refused even inside quotes, unlike a tab, which is accepted there and
        // escaped in the log.
        QTest::newRow("newline in quotes") << "echo 'a\nb'";
        QTest::newRow("unbalanced single") << "echo 'x";
        QTest::newRow("unbalanced double") << "echo \"x";
        QTest::newRow("tilde") << "cat ~/x";
        QTest::newRow("comment") << "echo x # y";
        QTest::newRow("bang") << "! true";
        QTest::newRow("unquoted backslash") << "echo a\\;b";
        // Only an assignment in front of the command is refused; the same form in a later word,
        // such as numid=10, is an ordinary argument.
        QTest::newRow("assignment") << "PATH=/tmp echo x";
        QTest::newRow("leading and") << "&& echo x";
        QTest::newRow("trailing and") << "echo x &&";
        QTest::newRow("double semicolon") << "a ;; b";
        QTest::newRow("leading semicolon") << "; a";
        QTest::newRow("trailing pipe") << "echo x |";
        QTest::newRow("empty pipe stage") << "echo x | | cat";
        QTest::newRow("missing target") << "echo x >";
        QTest::newRow("target is an operator") << "echo x > ; b";
        QTest::newRow("redirection only") << "> /tmp/x";
        QTest::newRow("other descriptor") << "echo x 3> /tmp/x";
        QTest::newRow("stdout duplication") << "echo x >&2";
        QTest::newRow("clobber") << "echo x >| /tmp/x";
        // In a shell, redirections act from left to right, so here the error stream would go to
        // the old output and not to /tmp/o. The reverse order is accepted.
        QTest::newRow("merge before stdout") << "cat x 2>&1 > /tmp/o";
        QTest::newRow("empty quoted target") << "echo x > ''";
    }
    void refused()
    {
        QFETCH(QString, line);
        const VCommandLine parsed = VCommandLine::parse(line);
        QVERIFY(!parsed.ok());
        QVERIFY(!parsed.error.isEmpty());
        // An error found late in the line must not leave the steps before it in the result, or a
        // caller could run half a command.
        QVERIFY(parsed.steps.isEmpty());
    }

    void escapesLogFields()
    {
        QCOMPARE(VCommandLine::escapeField("a\tb\nc\rd\\e"), QString("a\\tb\\nc\\rd\\\\e"));
        // An element that looks like an operator cannot be mistaken for one.
        const VCommandLine p = VCommandLine::parse("echo '&&' '\\&&'");
        QVERIFY(p.ok());
        // The quoted && logs without a backslash, while the operator would log with one. A word
        // that itself begins with a backslash gets it doubled, so the two forms stay apart.
        QCOMPARE(p.logFields(), (QStringList{"echo", "&&", "\\\\&&"}));
    }

    // The word after a secret's name never reaches an output.
    void masksSecrets_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QStringList>("masked");
        QTest::addColumn<QString>("text");          // the same as a line
        QTest::addColumn<QString>("maskedText");
        QTest::newRow("nmcli key") << QStringList{"con", "mod", "n", "wifi-sec.key-mgmt", "wpa-psk", "wifi-sec.psk", "a b"}
                                   << QStringList{"con", "mod", "n", "wifi-sec.key-mgmt", "wpa-psk", "wifi-sec.psk",
                                                  VCommandLine::kMask}
                                   << "nmcli con mod n wifi-sec.key-mgmt wpa-psk wifi-sec.psk 'a b' && echo ok"
                                   << "nmcli con mod n wifi-sec.key-mgmt wpa-psk wifi-sec.psk ********";
        // The text form hides the rest of the line, because the unclosed quote gives no sure end
        // to the secret. The line break and the text after it stay.
        QTest::newRow("connect with password") << QStringList{"dev", "wifi", "connect", "n", "password", "psk"}
                                               << QStringList{"dev", "wifi", "connect", "n", "password",
                                                              VCommandLine::kMask}
                                               << "Error: failed 'dev wifi connect n password \"x y' (a)\nnext line"
                                               << "Error: failed 'dev wifi connect n password ********\nnext line";
        // In the word list only the one word after a name is hidden: Password is masked as the
        // value of PSK and no longer counts as a name, so x stays. In the text the separators and
        // the line ending are kept.
        QTest::newRow("any case, names back to back")
            << QStringList{"PSK", "Password", "x"} << QStringList{"PSK", VCommandLine::kMask, "x"}
            << "--Password\tsecret psk\r\npsk  x y" << "--Password\t********\r\npsk  ********";
        // A name must match as a whole or after a prefix such as "wifi-sec." or "--"; wpa-psk and
        // pskrate merely contain it and hide nothing.
        QTest::newRow("nothing to hide") << QStringList{"wpa-psk", "pskrate", "x"}
                                         << QStringList{"wpa-psk", "pskrate", "x"} << "wpa-psk x" << "wpa-psk x";
        QTest::newRow("name last") << QStringList{"psk"} << QStringList{"psk"} << "a psk " << "a psk ";
    }
    void masksSecrets()
    {
        QFETCH(QStringList, words);
        QFETCH(QStringList, masked);
        QFETCH(QString, text);
        QFETCH(QString, maskedText);
        QCOMPARE(VCommandLine::maskSecrets(words), masked);
        QCOMPARE(VCommandLine::maskSecrets(text), maskedText);
    }
};

KR_TEST_MAIN_CORE(TestVCommandLine)
#include "tst_vcommandline.moc"
