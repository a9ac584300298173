#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// The small command-line grammar the runner accepts under a sysroot, where no
// line is ever handed to a shell:
//
//   line      := list [";"]
//   list      := andlist { ";" andlist }
//   andlist   := pipeline { "&&" pipeline }
//   pipeline  := command { "|" command }
//   command   := { word | redirect }         (at least one word)
//   redirect  := [1|2] ">" word | [1|2] ">>" word | "2>&1"
//   word      := { plain | '...' | "..." }
//
// Inside double quotes a backslash escapes $ ` " and \ (before any other
// character it stays). Everything else a shell would expand or treat
// specially is refused rather than passed on literally: $ and ` (also inside
// double quotes), the glob characters * ? [ ], ~ { } ( ) # ! < and a lone &,
// "||", an unquoted backslash, newlines, and "2>&1" written before a stdout
// redirection. A first word holding "=" (a variable assignment) is refused.
struct VCommandRedirect
{
    int fd = 1;                 // 1 or 2
    bool append = false;        // >> instead of >
    bool toStdout = false;      // 2>&1: target is unused
    QString target;
};

struct VCommandSimple
{
    QStringList argv;
    QVector<VCommandRedirect> redirects;
};

struct VCommandStep
{
    enum Join { Start, And, Then };
    Join join = Start;                      // how this step follows the one before
    QVector<VCommandSimple> pipeline;       // commands joined by "|"
};

struct VCommandLine
{
    QVector<VCommandStep> steps;
    QString error;              // empty when the line is inside the grammar

    bool ok() const { return error.isEmpty() && !steps.isEmpty(); }

    static VCommandLine parse(const QString& line);

    // The parsed line as command-log fields: argv elements in order, with the
    // structure written as fields that start with a single backslash:
    // "\&&", "\;", "\|", "\>path", "\>>path", "\2>path", "\2>>path", "\2>&1".
    // Elements themselves are escaped by escapeField(), which never yields a
    // single backslash followed by one of & ; | > 2, so both kinds read apart.
    QStringList logFields() const;

    // Escapes one log field: backslash, tab, newline and carriage return
    // become \\, \t, \n and \r.
    static QString escapeField(const QString& field);

    // Secrets never reach an output (log file, command log, standard error):
    // the word after one that names a secret ("psk", "password", or one
    // ending in ".psk" or "password", any case, such as "wifi-sec.psk") is
    // replaced by kMask. The list form masks the next element (a masked one
    // does not name a secret itself); the text form masks the rest of the
    // line after the name, since quotes in a message need not pair and a
    // value may hold blanks.
    static QStringList maskSecrets(const QStringList& words);
    static QString maskSecrets(const QString& text);
    static const QString kMask;
};
