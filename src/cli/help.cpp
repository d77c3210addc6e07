/*
 * Holds one table describing the commands and answers lookups and builds the help texts from it.
 * make_helps() fills the table on the first call of command_helps(), and find_help(),
 * sub_commands(), help_text() and overview_text() read it from there. CommandLine::parse takes its
 * options from the same entries, so an edit here changes what is accepted as well as what is
 * printed. The tree of commands exists just in the path strings, where a space separates command
 * and sub-command. Apart from the table, the state kept is the path of the running command.
 */
#include "cli/help.h"

#include "kv8m_codeplug/version.h"
#include "kv8m_transfer/radio_backups.h"

namespace kv8m::cli {
namespace {

// The values follow the field order of OptionSpec. An empty `value` makes a switch, because
// CommandLine::parse passes it to Qt as the value name and Qt then expects no value. `names` needs
// at least one entry: the check for repeated options looks the option up by its first name.
OptionSpec option(const QStringList& names, const QString& value, const QString& text, bool once = false) {
    return {names, value, text, once};
}
// Leaves `once` at false, so `--json --json` is accepted and means the same as one `--json`.
OptionSpec flag(const QString& name, const QString& text) { return {{name}, QString(), text}; }
// -o/--output; `once`: a second -o is a usage error rather than the one that counts.
OptionSpec output(const QString& text, bool once = true) { return option({"o", "output"}, "FILE", text, once); }

// The shared constants are copied into the entries that use them, so a changed text shows up in
// all of those helps. They are built during static initialisation; the table must not be requested
// from another file's static initialiser, which could run earlier and copy empty options.
const OptionSpec PORT = option({"port"}, "PORT", "serial port of the radio's cable (see `kv8m ports`)");
// Listed in the entries that want it in their printed options. For the others CommandLine::parse
// adds it through quiet_option(), so `kv8m info -q FILE` parses although the help of info does not
// show -q. Its test for "quiet" keeps the option from being registered twice.
const OptionSpec QUIET =
    option({"q", "quiet"}, QString(), "print no progress or step lines (results, warnings and errors stay)");
// The address book selection; each may be given more than once (the values add up).
const QList<OptionSpec> SELECTION{
    option({"country"}, "A,B", "only entries of these countries"),
    option({"state"}, "S", "only entries of these states or regions"),
    option({"callsign-prefix"}, "P", "only callsigns starting with these prefixes"),
    option({"id-prefix"}, "N", "only DMR IDs starting with these digits"),
    option({"max"}, "N", "at most N entries"),
    option({"order"}, "id|closest",
           "which entries --max (or the radio's room) keeps: the lowest IDs (default) or "
           "those closest to --near first, the own region before the rest of the world"),
    option({"near"}, "ID", "the radio's own DMR ID, for --order closest"),
};
// Stands in for the CSV argument in two commands. CommandLine::parse does not weigh it against the
// positionals; it just makes the word acceptable.
const OptionSpec CACHED = flag("cached", "use the user list `kv8m addressbook download` keeps, in place of CSV");

// Each entry gives path, synopsis, summary, options and examples, in that order. The order of the
// entries is the order in which commands and sub-commands are printed. Paths must be unique, since
// find_help() stops at the first match, and a sub-command's path is its command, one space and its
// own word. The synopsis is plain text: which options and values are accepted follows from the
// option list alone.
QList<CommandHelp> make_helps() {
    QList<CommandHelp> h;
    h.append({"info", "FILE", "Size, layout and record counts of a codeplug file.", {}, {"kv8m info radio.8kvcp"}});
    h.append({"dump",
              "FILE",
              "The whole codeplug as one JSON object on standard output.",
              {},
              {"kv8m dump radio.8kvcp > radio.json"}});
    // The synopsis of build and convert is also printed in their usage error after "takes", so it
    // has to read well there.
    h.append({"build",
              "JSON -o FILE",
              "Write a codeplug file from a JSON document like dump's; records left out take their defaults.",
              {output("the codeplug file to write")},
              {"kv8m build radio.json -o radio.8kvcp"}});
    h.append({"convert",
              "IN -o OUT",
              "Read a codeplug and write it in the current layout.",
              {output("the codeplug file to write")},
              {"kv8m convert old.8kvcp -o new.8kvcp"}});
    h.append({"check",
              "FILE [--json]",
              "What the radio may not accept; exit status 1 when errors were found.",
              {flag("json", "the findings as JSON")},
              {"kv8m check radio.8kvcp"}});
    h.append({"diff",
              "A B [--json]",
              "Differences between two codeplug files; exit status 1 when they differ.",
              {flag("json", "the differences as JSON")},
              {"kv8m diff old.8kvcp new.8kvcp"}});
    // The two options with values are marked `once`, so `--only channels --only zones` is a usage
    // error; several kinds go into one value, as in `--only channels,zones`. output() sets the
    // same mark by default.
    h.append({"import",
              "CODEPLUG SOURCE -o OUT [--only KINDS] [--on-conflict keep|replace|rename] [--dry-run]",
              "Bring records of another codeplug (a .8kvcp file or a qdmr YAML file) into CODEPLUG with everything "
              "they refer to, and write the result to OUT. The report says what came in, what was referred to "
              "instead, what was renamed, and what was left out and why. Nothing is written when the codeplug "
              "lacks room (exit status 1).",
              {option({"only"}, "KINDS", "only these records: channels, contacts, group_lists, zones, keys", true),
               option({"on-conflict"}, "RULE",
                      "a record whose name exists: keep (refer to the existing one, default), replace, rename", true),
               flag("dry-run", "print the report, write nothing"), output("the codeplug file to write")},
              {"kv8m import radio.8kvcp travel.8kvcp -o merged.8kvcp",
               "kv8m import radio.8kvcp qdmr.yaml --only channels,zones --on-conflict rename --dry-run"}});
    // With an empty synopsis help_text() also drops the space before it, giving "Usage: kv8m
    // tables".
    h.append({"tables", "", "Every option value table (labels and stored numbers) as JSON.", {}, {"kv8m tables"}});
    h.append({"ports", "", "List the serial ports, USB ports first on Linux.", {}, {"kv8m ports"}});

    // A command with sub-commands needs an entry of its own, or overview_text() would show neither
    // it nor them. Its options stay empty; help_text() finds the sub-commands by their paths and
    // lists them instead.
    h.append({"channels",
              "SUB-COMMAND ...",
              "The channel list as CSV, in the layout of the editor's Import CSV and Export CSV.",
              {},
              {"kv8m channels export radio.8kvcp -o channels.csv"}});
    h.append({"channels export",
              "FILE -o CHANNELS.csv [--format kv8m|chirp]",
              "Write the codeplug's channels as a CSV file; with --format chirp the analog channels as a CHIRP "
              "list (digital ones are left out and counted).",
              {output("the CSV file to write"),
               option({"format"}, "FORMAT", "kv8m (the editor's layout, default) or chirp", true)},
              {"kv8m channels export radio.8kvcp -o channels.csv",
               "kv8m channels export radio.8kvcp --format chirp -o chirp.csv"}});
    // The table makes single words acceptable and knows nothing of combinations: --append together
    // with --update passes CommandLine::parse, and so does --new-zone without --append. The
    // conditions in these texts have to agree with what the command itself checks.
    h.append({"channels import",
              "FILE CHANNELS.csv [--append | --update] [--format kv8m|chirp] -o OUT",
              "Read channels from a CSV file into the codeplug and write the result to OUT; the rows imported, "
              "skipped and changed are reported on standard error. A CHIRP list is recognised by its header.",
              {flag("append", "add the rows after the last channel (default: replace every channel)"),
               flag("update", "change in place the channels the rows' Channel Number holds (zones, scan lists and "
                              "settings keep referring to them), add the other rows at their numbers, keep the "
                              "channels the file does not name; not with --append or a CHIRP list"),
               option({"format"}, "FORMAT", "kv8m or chirp: refuse a file of the other layout", true),
               option({"low-power-max"}, "WATTS", "CHIRP: power at or below this is Low (default 2)", true),
               flag("new-zone", "CHIRP with --append: a new zone named after the file holds the channels"),
               output("the codeplug file to write")},
              {"kv8m channels import radio.8kvcp channels.csv -o new.8kvcp",
               "kv8m channels import radio.8kvcp changed.csv --update -o new.8kvcp",
               "kv8m channels import radio.8kvcp chirp.csv --append --new-zone -o new.8kvcp"}});
    h.append({"contacts",
              "SUB-COMMAND ...",
              "The codeplug's contacts.",
              {},
              {"kv8m contacts add-talkgroups radio.8kvcp --ids 91,262 --download -o new.8kvcp"}});
    // The options with values, apart from output, are not marked `once`, so a repeated one passes
    // the parser. value() then gives the last and values() gives all of them in order.
    h.append({"contacts add-talkgroups",
              "CODEPLUG --ids 91,262 [--group-list NAME] -o OUT [--download] [--from FILE]",
              "Add talk groups of the DMR network as group call contacts, named as the network lists them (cut to "
              "the name field, reported); numbers the codeplug already has as group contacts are skipped.",
              {option({"ids"}, "N,N", "the talk group numbers"),
               option({"group-list"}, "NAME", "also make a group list of them"), output("the codeplug file to write"),
               flag("download", "refresh the cached talk group list first"),
               option({"url"}, "URL", "with --download: where (https; default the BrandMeister API)"),
               option({"min-entries"}, "N", "with --download: the fewest talk groups a list must have (default 100)"),
               option({"from"}, "FILE", "read the talk groups from a saved JSON file"), QUIET},
              {"kv8m contacts add-talkgroups radio.8kvcp --ids 91,262,2621 --group-list Germany -o new.8kvcp"}});
    h.append({"addressbook",
              "SUB-COMMAND ...",
              "The DMR user address book (a CSV file).",
              {},
              {"kv8m addressbook search users.csv DL1ABC", "kv8m addressbook upload users.csv --port /dev/ttyUSB0"}});
    h.append({"addressbook download",
              "[-o FILE] [--url URL] [--min-entries N]",
              "Download the DMR user list into the cache the editor shares (asking the server whether it changed); "
              "a body that is no user list, too short, over 200 MB or not whole is refused and the cached list kept.",
              {output("also write a copy of the list to this file"),
               option({"url"}, "URL", "where to fetch it (https; default https://radioid.net/static/user.csv)"),
               option({"min-entries"}, "N", "the fewest entries a list must have (default 10000)"), QUIET},
              {"kv8m addressbook download", "kv8m addressbook upload --cached --port /dev/ttyUSB0 --country Germany"}});
    h.append({"addressbook search",
              "CSV QUERY",
              "Entries matching QUERY (callsign, name or ID) as JSON lines.",
              {},
              {"kv8m addressbook search users.csv DL1ABC"}});
    h.append({"addressbook convert",
              "CSV -o OUT.csv",
              "Read a user CSV and export it in the seven-column form.",
              {output("the CSV file to write")},
              {"kv8m addressbook convert users.csv -o clean.csv"}});
    {
        // Built as a named object because a braced list cannot take in the elements of SELECTION.
        // The options print in the order they are added: the output file, the seven selection
        // options, --cached and --dry-run, ten in all. The enclosing block keeps the two helper
        // names local.
        CommandHelp image{"addressbook radio-image",
                          "CSV|--cached -o FILE [SELECTION] [--dry-run]",
                          "The bytes the upload puts into the radio, for the chosen entries.",
                          {output("the image file to write")},
                          {"kv8m addressbook radio-image users.csv --country Germany -o book.bin"}};
        // Appends copies, so the selection options of radio-image and upload have one source and a
        // change to SELECTION reaches both commands.
        image.options += SELECTION;
        image.options.append(CACHED);
        image.options.append(flag("dry-run", "say what would be written, write nothing"));
        h.append(image);
        // Same construction as above, with the serial options first: two here, seven from
        // SELECTION and four appended after them make thirteen. The entry is complete before it is
        // appended, because append() copies it and later changes to `upload` would not reach the
        // table.
        CommandHelp upload{"addressbook upload",
                           "CSV|--cached --port PORT [--fast] [SELECTION] [--dry-run] [--allow-empty]",
                           "Upload the address book (or the chosen entries) into the radio.",
                           {PORT, flag("fast", "256000 baud (the radio in high-speed mode), else 115200")},
                           {"kv8m addressbook upload users.csv --port /dev/ttyUSB0 --country Germany,Austria"}};
        upload.options += SELECTION;
        upload.options.append(CACHED);
        upload.options.append(flag("dry-run", "say what would be uploaded, send nothing"));
        upload.options.append(flag("allow-empty", "upload even when no entry is chosen (clears the radio's book)"));
        upload.options.append(QUIET);
        h.append(upload);
    }

    h.append({"radio",
              "SUB-COMMAND ...",
              "Read and write the radio's codeplug.",
              {},
              {"kv8m radio read --port /dev/ttyUSB0 -o radio.8kvcp"}});
    // Passes false for `once`, unlike most uses of output(): with `-o a -o b` the line is accepted
    // and value() gives b. The entry of messages read does the same.
    h.append({"radio read",
              "--port PORT -o FILE [--regions A,B,...] [--full]",
              "Read the codeplug from the radio into a codeplug file.",
              {PORT, output("the file to write", false),
               option({"regions"}, "A,B,...",
                      "only these regions: main_settings, channels, contacts, groups, dmr_keys, "
                      "zones, fm_settings, dtmf_names (default: all)"),
               flag("full", "the whole 4 MiB flash as raw bytes"), QUIET},
              {"kv8m radio read --port /dev/ttyUSB0 -o radio.8kvcp",
               "kv8m radio read --port /dev/ttyUSB0 -o flash.bin --full"}});
    // The backup folder is worked out at run time, so this entry is not fixed text.
    // default_backup_dir() is called while the table is first built, and a folder that changed
    // afterwards would not appear in the help.
    h.append(
        {"radio write",
         "--port PORT FILE [--regions A,B,...] [--all] [--as-is] [--backup-dir DIR] [--keep-backups N] "
         "[--no-backup] [--no-verify]",
         "Write a codeplug file into the radio: first a backup of what it replaces, then the regions that "
         "differ from it, then every block written read back. A region the radio already holds byte for "
         "byte is not sent again. The backups go to " +
             default_backup_dir() + ", the folder the editor's Restore from Backup and Compare use too.",
         {PORT, option({"regions"}, "A,B,...", "only these regions (default: all eight)"),
          flag("all", "write every region given, also those the radio already holds"),
          flag("as-is", "send the file's bytes unchanged, as a backup holds them (without --regions: only "
                        "the regions it holds)"),
          option({"backup-dir"}, "DIR", "folder of the backups (default: " + default_backup_dir() + ")"),
          option({"keep-backups"}, "N", "keep the newest N backups (0 keeps every one; default 20)"),
          flag("no-backup", "write without a backup"), flag("no-verify", "do not read the written blocks back"), QUIET},
         {"kv8m radio write --port /dev/ttyUSB0 radio.8kvcp --regions channels,zones"}});

    h.append({"messages",
              "SUB-COMMAND ...",
              "The radio's short messages as JSON.",
              {},
              {"kv8m messages read --port /dev/ttyUSB0 -o messages.json"}});
    h.append({"messages read",
              "--port PORT [-o FILE.json] [--regions presets,drafts,inbox,outbox]",
              "Read the radio's messages; the JSON goes to FILE or standard output.",
              {PORT, output("the JSON file to write", false),
               option({"regions"}, "A,B", "only these regions (default: all four)"), QUIET},
              {"kv8m messages read --port /dev/ttyUSB0 --regions inbox"}});
    // Because --no-verify is listed here and not under messages read, giving it there produces an
    // error that points to messages write.
    h.append({"messages write",
              "--port PORT FILE.json [--no-verify]",
              "Write the file's \"presets\" into the radio, replacing the radio's preset messages.",
              {PORT, flag("no-verify", "do not read the presets back"), QUIET},
              {"kv8m messages write --port /dev/ttyUSB0 messages.json"}});

    h.append({"firmware",
              "SUB-COMMAND ...",
              "The radio's firmware.",
              {},
              {"kv8m firmware flash --port /dev/ttyUSB0 firmware.bin --yes"}});
    // OptionSpec has no mark for a required option. CommandLine::parse therefore accepts a line
    // without --port or --yes, and their lack of brackets in the synopsis informs the reader
    // without being enforced by the table.
    h.append({"firmware flash",
              "--port PORT FILE --yes",
              "Replace the radio's firmware; the radio must be in bootloader mode (powered on holding PTT).",
              {PORT, flag("yes", "go ahead (without it nothing is sent)"), QUIET},
              {"kv8m firmware flash --port /dev/ttyUSB0 firmware.bin --yes"}});

    // An ordinary entry, so help lists itself in the overview and can be looked up like the other
    // commands.
    h.append({"help", "[COMMAND [SUB-COMMAND]]", "Help on a command.", {}, {"kv8m help radio write"}});
    return h;
}

// Empty until set_current_command() is called. It is a plain global without a lock.
QString g_current;

}  // namespace

// Built on the first call and kept until the program ends. The list is const and is not changed
// afterwards, which is what keeps the pointers given out by find_help() valid.
const QList<CommandHelp>& command_helps() {
    static const QList<CommandHelp> helps = make_helps();
    return helps;
}

// A one-letter name gets one dash, a longer one two, and the value name follows once at the end;
// {"json"} without a value gives "--json". CommandLine::parse cuts this text at the first comma
// and then at the first space to name a repeated option, so "-o, --output FILE" becomes "-o".
// Other separators here would break that message.
QString OptionSpec::display() const {
    QStringList words;
    for (const QString& name : names) words << (name.size() == 1 ? u'-' + name : QStringLiteral("--") + name);
    QString out = words.join(QStringLiteral(", "));
    if (!value.isEmpty()) out += u' ' + value;
    return out;
}

// Gives out the shared constant itself, not a copy; the reference stays valid while the program
// runs.
const OptionSpec& quiet_option() { return QUIET; }

// Compares the whole path, including case and the single space, so "radio  write" with two spaces
// is not found. The result points into the table and is not the caller's to delete.
const CommandHelp* find_help(const QString& path) {
    for (const CommandHelp& h : command_helps())
        if (h.path == path) return &h;
    // CommandLine::parse and input_and_output() use the result without handling nullptr, so the
    // fixed paths passed to them must have entries.
    return nullptr;
}

// Returns the words after the command, in table order. CommandLine::parse uses them to find a
// sibling that knows an unknown option: `radio read --as-is` is answered with a hint at radio
// write.
QStringList sub_commands(const QString& command) {
    QStringList out;
    // The space at the end keeps a command from matching itself or a longer name that begins
    // alike. For "radio" the prefix has six characters, and "radio read" gives "read". A
    // sub-command's own path matches nothing, which gives the empty list that help_text() relies
    // on.
    const QString prefix = command + u' ';
    for (const CommandHelp& h : command_helps())
        if (h.path.startsWith(prefix)) out << h.path.mid(prefix.size());
    return out;
}

// Puts the sections together in a fixed order and leaves out those with no content. For "info"
// that is the usage line, the summary and one example; "radio" gets a sub-command list and no
// options.
QString help_text(const CommandHelp& help) {
    QString out = QStringLiteral("Usage: kv8m %1").arg(help.path);
    if (!help.synopsis.isEmpty()) out += u' ' + help.synopsis;
    out += QStringLiteral("\n%1\n").arg(help.summary);
    const QStringList subs = sub_commands(help.path);
    if (!subs.isEmpty()) {
        out += QStringLiteral("\nSub-commands:\n");
        for (const QString& s : subs) {
            // Joins the path again exactly as sub_commands() split it, with one space, so the
            // entry is found and the pointer is not null.
            const CommandHelp* sub = find_help(help.path + u' ' + s);
            out += QStringLiteral("  %1 %2\n      %3\n").arg(s, sub->synopsis, sub->summary);
        }
        out += QStringLiteral("Run 'kv8m help %1 SUB-COMMAND' for the options of one.\n").arg(help.path);
    }
    // Shows what the entry lists. An accepted -q that was added by CommandLine::parse alone does
    // not appear.
    if (!help.options.isEmpty()) {
        out += QStringLiteral("\nOptions:\n");
        // Both texts are filled in by one arg() call. Chained calls would look for markers again
        // in text already inserted, and the option texts of radio write contain a folder path that
        // could hold a "%2".
        for (const OptionSpec& o : help.options) out += QStringLiteral("  %1\n      %2\n").arg(o.display(), o.text);
    }
    // The heading is printed even for an empty list, so an entry should have at least one example.
    // Two or more turn "Example" into "Examples".
    out += QStringLiteral("\nExample%1:\n").arg(help.examples.size() > 1 ? QStringLiteral("s") : QString());
    for (const QString& e : help.examples) out += QStringLiteral("  %1\n").arg(e);
    return out;
}

// Lists the commands in table order with their summaries, between a version line and notes on how
// options are written.
QString overview_text() {
    QString out = QStringLiteral("kv8m %1 - KV-8M codeplug and radio tool\n\n"
                                 "Usage: kv8m COMMAND [SUB-COMMAND] [ARGUMENTS]\n\nCommands:\n")
                      .arg(QLatin1String(kv8m::VERSION));
    for (const CommandHelp& h : command_helps()) {
        // A space marks a sub-command: "radio" is listed here, while "radio read" appears in the
        // help of radio.
        if (h.path.contains(u' ')) continue;
        // Pads the name to 13 columns, and the format has no space of its own. "addressbook" with
        // 11 letters leaves a gap of two; a name of 13 letters or more would run into its summary,
        // so the width has to grow with such a name.
        out += QStringLiteral("  %1%2\n").arg(h.path.leftJustified(13), h.summary);
    }
    out += QStringLiteral("\nRun 'kv8m help COMMAND' or 'kv8m COMMAND --help' for its options and an example.\n"
                          "Options go before or after the other arguments, as --name VALUE or --name=VALUE;\n"
                          "'--' ends them. --version prints the version; -q or --quiet silences the progress\n"
                          "and step lines of a transfer (results, warnings and errors stay).\n");
    return out;
}

// Stores the path as given, without looking it up. It should have the form of CommandHelp::path,
// such as "radio write", to be usable for finding the help.
void set_current_command(const QString& path) { g_current = path; }
QString current_command() { return g_current; }

}  // namespace kv8m::cli
