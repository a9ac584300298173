/*
 * Splits a command line into steps, pipelines, words and redirections without a shell, and
 * prepares such lines for logs. Parser walks the text once with index i, building a word, then a
 * command, then a step; the first error stops it and discards what was built. logFields() turns
 * the result back into separate fields with the operators marked by a backslash. The maskSecrets()
 * functions do not depend on parsing: both ask namesSecret() which words announce a value to hide.
 */
#include "vcommandline.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Characters a shell would give a meaning we do not reproduce.
bool isRefusedPlain(QChar c)
{
    // Quotes, blanks and the operators ; | & > do not appear here because parse() handles them
    // before it asks this function.
    switch (c.unicode()) {
    case '$': case '`': case '*': case '?': case '[': case ']': case '~':
    case '{': case '}': case '(': case ')': case '#': case '!': case '\\':
    case '<':
        return true;
    default:
        return c.unicode() < 0x20 && c != QLatin1Char('\t');
    }
}

QString describe(QChar c)
{
    if (c == QLatin1Char('\n'))
        return QStringLiteral("a newline");
    // Two hexadecimal digits, padded with zero: a carriage return (13) reads "control character
    // 0x0d".
    if (c.unicode() < 0x20)
        return QStringLiteral("control character 0x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    return QStringLiteral("'%1'").arg(c);
}

// Good for one run, since nothing resets its state. It keeps a reference to the text, so the text
// must outlive it; VCommandLine::parse() does both in one expression.
class Parser
{
public:
    explicit Parser(const QString& text) : s(text) {}

    VCommandLine run()
    {
        VCommandLine out;
        // On failure only the error is handed over, so a caller never sees the steps read before
        // the fault.
        if (!parse()) {
            out.error = error;
            return out;
        }
        out.steps = steps;
        return out;
    }

private:
    const QString& s;
    int i = 0;
    QString error;
    QVector<VCommandStep> steps;
    VCommandStep step;
    VCommandSimple cmd;
    QString word;
    // Tells an empty quoted word from no word at all: echo '' gives two elements, the second one
    // empty.
    bool inWord = false;
    bool wordQuoted = false;
    // Set between a '>' and the end of its target; the next finished word then goes to the
    // redirect and not to argv.
    bool pendingRedirect = false;
    VCommandRedirect redirect;
    // Order matters to a shell: in "cmd 2>&1 >f" the messages go to the old output, not to f. The
    // flag lets redirection() refuse that form, while ">f 2>&1" passes.
    bool mergedStderr = false;

    // Returns false so that a caller can set the reason and give up in one statement.
    bool fail(const QString& why)
    {
        error = why;
        return false;
    }

    // Does nothing outside a word, so it can be called at each blank, operator and end of line.
    bool endWord()
    {
        if (!inWord)
            return true;
        if (pendingRedirect) {
            if (word.isEmpty())
                return fail(QStringLiteral("empty redirection target"));
            redirect.target = word;
            cmd.redirects.append(redirect);
            pendingRedirect = false;
        } else {
            cmd.argv.append(word);
        }
        word.clear();
        inWord = false;
        wordQuoted = false;
        return true;
    }

    bool endCommand(const char* beforeWhat)
    {
        // The open word comes first because it may be the target still awaited, as f in "ls >f;".
        if (!endWord())
            return false;
        if (pendingRedirect)
            return fail(QStringLiteral("redirection without a target"));
        if (cmd.argv.isEmpty()) {
            if (!cmd.redirects.isEmpty())
                return fail(QStringLiteral("redirection without a command"));
            return fail(QStringLiteral("missing command %1").arg(QLatin1String(beforeWhat)));
        }
        // The quotes are gone by now, so a quoted "A=1" in first place is refused too.
        if (cmd.argv.first().contains(QLatin1Char('=')))
            return fail(QStringLiteral("variable assignments are not supported"));
        step.pipeline.append(cmd);
        cmd = VCommandSimple();
        mergedStderr = false;
        return true;
    }

    bool endStep(VCommandStep::Join nextJoin, const char* op)
    {
        if (!endCommand(op))
            return false;
        steps.append(step);
        step = VCommandStep();
        // An operator describes the step after it: "a && b ; c" yields the joins Start, And, Then.
        step.join = nextJoin;
        return true;
    }

    bool singleQuoted()
    {
        // Here i stands on the opening quote. For 'ab' at 0, close is 3, the inner text is the 2
        // characters from 1, and i moves on to 4.
        const int close = s.indexOf(QLatin1Char('\''), i + 1);
        if (close < 0)
            return fail(QStringLiteral("unbalanced single quote"));
        const QString inner = s.mid(i + 1, close - i - 1);
        for (QChar c : inner) {
            if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
                return fail(QStringLiteral("%1 is not supported").arg(describe(c)));
        }
        // Appended, not stored as a word of its own: ab'c d'e becomes the single word "abc de".
        word += inner;
        i = close + 1;
        return true;
    }

    bool doubleQuoted()
    {
        ++i;
        while (i < s.size()) {
            const QChar c = s.at(i);
            if (c == QLatin1Char('"')) {
                ++i;
                return true;
            }
            if (c == QLatin1Char('$') || c == QLatin1Char('`'))
                return fail(QStringLiteral("expansion with %1 is not supported").arg(describe(c)));
            if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
                return fail(QStringLiteral("%1 is not supported").arg(describe(c)));
            // Before any other character the backslash falls through to the plain append and the
            // character follows on the next pass, so "\n" keeps both characters.
            if (c == QLatin1Char('\\') && i + 1 < s.size()) {
                const QChar n = s.at(i + 1);
                if (n == QLatin1Char('$') || n == QLatin1Char('`') || n == QLatin1Char('"')
                    || n == QLatin1Char('\\')) {
                    word += n;
                    i += 2;
                    continue;
                }
                if (n.unicode() < 0x20)
                    return fail(QStringLiteral("%1 is not supported").arg(describe(n)));
            }
            word += c;
            ++i;
        }
        return fail(QStringLiteral("unbalanced double quote"));
    }

    bool redirection()
    {
        // A word made only of one unquoted digit right before '>' names the
        // descriptor; any other word before it is an ordinary word.
        int fd = 1;
        bool fdGiven = false;
        if (inWord && !wordQuoted && !word.isEmpty()
            && std::all_of(word.cbegin(), word.cend(), [](QChar c) { return c.isDigit(); })) {
            // "ls 2>f" takes the 2 as descriptor, "ls a2>f" keeps a2 as an argument, and "ls 3>f"
            // or "ls 12>f" ends here.
            if (word != QLatin1String("1") && word != QLatin1String("2"))
                return fail(QStringLiteral("only descriptors 1 and 2 can be redirected"));
            fd = word.toInt();
            fdGiven = true;
            word.clear();
            inWord = false;
        } else if (!endWord()) {
            return false;
        }
        // Catches "> >f" and also ">2>f", where the 2 was just taken as a descriptor and leaves
        // the first '>' without a target.
        if (pendingRedirect)
            return fail(QStringLiteral("redirection without a target"));
        ++i;   // '>'
        VCommandRedirect r;
        r.fd = fd;
        if (i < s.size() && s.at(i) == QLatin1Char('>')) {
            r.append = true;
            ++i;
        }
        if (i < s.size() && s.at(i) == QLatin1Char('&')) {
            // The 1 must be followed by a blank, an operator or the end; otherwise "2>&12" would
            // pass as 2>&1 with a stray 2.
            const bool merge = !r.append && fdGiven && fd == 2 && i + 1 < s.size()
                               && s.at(i + 1) == QLatin1Char('1')
                               && (i + 2 == s.size() || s.at(i + 2) == QLatin1Char(' ')
                                   || s.at(i + 2) == QLatin1Char('\t') || s.at(i + 2) == QLatin1Char(';')
                                   || s.at(i + 2) == QLatin1Char('|') || s.at(i + 2) == QLatin1Char('&'));
            if (!merge)
                return fail(QStringLiteral("only the descriptor duplication 2>&1 is supported"));
            i += 2;
            r.toStdout = true;
            cmd.redirects.append(r);
            mergedStderr = true;
            return true;
        }
        if (i < s.size() && s.at(i) == QLatin1Char('|'))
            return fail(QStringLiteral(">| is not supported"));
        if (fd == 1) {
            if (mergedStderr)
                return fail(QStringLiteral("2>&1 before a stdout redirection is not supported"));
        }
        // Only parked here: endWord() adds the target and stores it in the command.
        redirect = r;
        pendingRedirect = true;
        return true;
    }

    bool parse()
    {
        while (i < s.size()) {
            const QChar c = s.at(i);
            if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
                if (!endWord())
                    return false;
                ++i;
            } else if (c == QLatin1Char('\'')) {
                // Set before the quote is read, so that an empty pair of quotes still counts as a
                // word.
                inWord = true;
                wordQuoted = true;
                if (!singleQuoted())
                    return false;
            } else if (c == QLatin1Char('"')) {
                inWord = true;
                wordQuoted = true;
                if (!doubleQuoted())
                    return false;
            } else if (c == QLatin1Char(';')) {
                if (i + 1 < s.size() && s.at(i + 1) == QLatin1Char(';'))
                    return fail(QStringLiteral(";; is not supported"));
                if (!endStep(VCommandStep::Then, "before ;"))
                    return false;
                ++i;
            } else if (c == QLatin1Char('|')) {
                if (i + 1 < s.size() && s.at(i + 1) == QLatin1Char('|'))
                    return fail(QStringLiteral("|| is not supported"));
                // A pipe ends the command but not the step; the next command joins the same
                // pipeline.
                if (!endCommand("before |"))
                    return false;
                ++i;
            } else if (c == QLatin1Char('&')) {
                if (i + 1 < s.size() && s.at(i + 1) == QLatin1Char('&')) {
                    if (!endStep(VCommandStep::And, "before &&"))
                        return false;
                    i += 2;
                } else {
                    return fail(QStringLiteral("background jobs (&) are not supported"));
                }
            } else if (c == QLatin1Char('>')) {
                if (!redirection())
                    return false;
            } else if (isRefusedPlain(c)) {
                return fail(QStringLiteral("%1 is not supported").arg(describe(c)));
            } else {
                inWord = true;
                word += c;
                ++i;
            }
        }
        if (!endWord())
            return false;
        if (pendingRedirect)
            return fail(QStringLiteral("redirection without a target"));
        // "a ;" ends well here, while "a |", "a &&" and a blank line each get their own message. A
        // lone ">f" has a redirect, so it goes on to endCommand() and fails there.
        if (cmd.argv.isEmpty() && cmd.redirects.isEmpty()) {
            // Nothing after the last operator: fine after ";" only.
            if (!step.pipeline.isEmpty())
                return fail(QStringLiteral("missing command after |"));
            if (step.join == VCommandStep::Then && !steps.isEmpty())
                return true;
            if (step.join == VCommandStep::And)
                return fail(QStringLiteral("missing command after &&"));
            return fail(QStringLiteral("empty command line"));
        }
        if (!endCommand("at the end"))
            return false;
        // No operator follows the last step, so endStep() never stored it.
        steps.append(step);
        return true;
    }
};

} // namespace

VCommandLine VCommandLine::parse(const QString& line)
{
    return Parser(line).run();
}

QString VCommandLine::escapeField(const QString& field)
{
    QString out;
    out.reserve(field.size());
    for (QChar c : field) {
        switch (c.unicode()) {
        // Doubling the backslash keeps a real tab, written \t, apart from a backslash followed by
        // the letter t, written \\t.
        case '\\': out += QLatin1String("\\\\"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

// "a x && b 2>>f" gives the fields a, x, \&&, b, \2>>f. Redirections follow the words of their
// command wherever they stood in the line, so ">f ls" gives ls, \>f.
QStringList VCommandLine::logFields() const
{
    QStringList out;
    for (const VCommandStep& st : steps) {
        if (st.join == VCommandStep::And)
            out << QStringLiteral("\\&&");
        else if (st.join == VCommandStep::Then)
            out << QStringLiteral("\\;");
        for (int c = 0; c < st.pipeline.size(); ++c) {
            if (c > 0)
                out << QStringLiteral("\\|");
            const VCommandSimple& cmd = st.pipeline.at(c);
            for (const QString& a : cmd.argv)
                out << escapeField(a);
            for (const VCommandRedirect& r : cmd.redirects) {
                if (r.toStdout) {
                    out << QStringLiteral("\\2>&1");
                    continue;
                }
                // One arg() call fills all three places in a single pass, so a %1 inside the
                // target is not replaced. Descriptor 1 is left out: "1>f" and ">f" read the same.
                out << QStringLiteral("\\%1%2%3")
                           .arg(r.fd == 2 ? QStringLiteral("2") : QString(),
                                r.append ? QStringLiteral(">>") : QStringLiteral(">"),
                                escapeField(r.target));
            }
        }
    }
    return out;
}

// The same text for each value, so not even the length of a secret shows.
const QString VCommandLine::kMask = QStringLiteral("********");

namespace {

bool namesSecret(const QString& word)
{
    // A quote around the name (a line's word) does not hide it.
    QString w = word.toLower();
    while (!w.isEmpty() && (w.front() == QLatin1Char('\'') || w.front() == QLatin1Char('"')))
        w.remove(0, 1);
    while (!w.isEmpty() && (w.back() == QLatin1Char('\'') || w.back() == QLatin1Char('"')))
        w.chop(1);
    return w == QLatin1String("psk") || w.endsWith(QLatin1String(".psk")) || w.endsWith(QLatin1String("password"));
}

} // namespace

QStringList VCommandLine::maskSecrets(const QStringList& words)
{
    QStringList out = words;
    for (int i = 0; i + 1 < out.size(); ++i) {
        // The extra step over the masked element keeps it from being read as a name: psk,
        // password, x becomes psk, ********, x. A name in last place has nothing after it to mask.
        if (namesSecret(out.at(i)))
            out[++i] = kMask;
    }
    return out;
}

QString VCommandLine::maskSecrets(const QString& text)
{
    // In text (a line, a tool's message) quotes need not pair and a value
    // may hold blanks: everything after the name, to the end of its line,
    // goes.
    static const QRegularExpression word(QStringLiteral("[^\\s]+"));
    QString out;
    // End of the part of text already dealt with. For "psk ab", a newline and "ok", from is 4 and
    // to is 6; the mask replaces 4 to 6, "ab" at 4 is then skipped as lying before last, and the
    // rest is copied from 6.
    int last = 0;
    QRegularExpressionMatchIterator it = word.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() < last || !namesSecret(m.captured()))
            continue;
        int from = m.capturedEnd();
        while (from < text.size() && (text.at(from) == QLatin1Char(' ') || text.at(from) == QLatin1Char('\t')))
            ++from;
        int to = from;
        while (to < text.size() && text.at(to) != QLatin1Char('\n') && text.at(to) != QLatin1Char('\r'))
            ++to;
        // The name ends its line. last stays put, so this stretch is copied unchanged later on.
        if (to == from)
            continue;
        out += text.midRef(last, from - last);
        out += kMask;
        last = to;
    }
    out += text.midRef(last);
    return out;
}
