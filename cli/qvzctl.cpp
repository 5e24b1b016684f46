// The command line of qvzctl: help texts and the choice of command.
#include <ostream>
#include <string_view>

#include "cli/commands.h"
#include "cli/exit_code.h"

namespace cli {

namespace {

// Printed in the overview and after the help of every command whose target flag is set.
constexpr std::string_view kTargetHelp =
    "Датчик:\n"
    "  --port COM<n>|ПУТЬ   порт (ПУТЬ - устройство, которому файл портов rk дает номер COM)\n"
    "  --baud N             скорость, бит/с (по умолчанию 57600)\n"
    "  --address A          Modbus-адрес 1-247 (по умолчанию 1)\n"
    "  --id \"rk.dll,1,57600,100,300\"   строка идентификации вместо --port и --baud\n"
    "  --ini ФАЙЛ           INI-файл sentune (без --port и --id датчик берется из его\n"
    "                       IdStr и DeviceId; по умолчанию файл, который взял бы sentune)\n";

// One table row drives both dispatch and help. name is matched against the parsed command, run is
// called with the parsed arguments, usage is listed in the overview, and help is printed for
// --help.
struct Command {
  std::string_view name;
  int (*run)(const Args &, Console &);
  std::string_view usage;
  std::string_view help;
  // When true, commandHelp appends kTargetHelp to this command's help.
  bool target;  // names a sensor
};

// The order here is the order of the overview's command list. A command is added with one entry
// whose function has the int(const Args &, Console &) signature.
constexpr Command kCommands[] = {
    {"ports", runPorts, "ports [--all] [--json]",
     "Порты COM1-COM16 из файла портов rk или по умолчанию: устройство, имя в\n"
     "/dev/serial/by-id, драйвер, USB-идентификатор и серийный номер, занят ли порт\n"
     "другой программой, задержка FTDI. Порты не открываются.\n"
     "  --all   также порты, устройства которых нет\n",
     false},
    {"scan", runScan,
     "scan [--ports СПИСОК] [--speeds СПИСОК|all] [--addresses ОТ-ДО] [--all] [--timeout МС] "
     "[--json]",
     "Ищет датчики на всех портах сразу (по потоку на порт); внутри порта - скорости и\n"
     "адреса в порядке диалога поиска. Первый найденный датчик заканчивает поиск на\n"
     "своем порту.\n"
     "  --ports 1,3-5      порты (по умолчанию все существующие)\n"
     "  --speeds 9600,57600|all   скорости (по умолчанию все семь)\n"
     "  --addresses 1-247  адреса (по умолчанию 0-6, как в диалоге поиска)\n"
     "  --all              искать дальше после найденного датчика\n"
     "  --timeout 50       ждать ответа 50 мс, одна попытка (по умолчанию - как диалог)\n",
     false},
    {"info", runInfo, "info [--json]",
     "Тип, номер, версия, параметры обмена, все настройки с единицами и текущие показания.\n",
     true},
    {"get", runGet, "get ПОЛЕ... [--json]",
     "Значения настроек по именам (warn1, alarm1, number, address, speed, ...; список -\n"
     "qvzctl info). Вывод: строки ИМЯ=ЗНАЧЕНИЕ.\n",
     true},
    {"set", runSet, "set ПОЛЕ=ЗНАЧЕНИЕ... [--json]",
     "Записывает настройки, как их пишут диалоги (с теми же границами и сообщениями),\n"
     "и проверяет их чтением. Значение вне границ не записывается (код 4).\n",
     true},
    {"watch", runWatch, "watch [--interval МС] [--count N | --duration С] [--csv ФАЙЛ | --jsonl]",
     "Показания раз в интервал (по умолчанию 1000 мс), строка на опрос с временем UTC.\n"
     "  --csv ФАЙЛ   строки CSV в ФАЙЛ (дописываются; \"-\" - стандартный вывод)\n"
     "  --jsonl      строки JSON на стандартный вывод\n"
     "Ctrl-C заканчивает опрос и выводит итог на стандартный поток ошибок.\n",
     true},
    {"send", runSend, "send ФАЙЛ [--as table.bin|file.bin] [--json]",
     "Отправляет файл коэффициентов (table.bin, по умолчанию) или прошивку (file.bin)\n"
     "и сверяет длину и контрольную сумму файла в датчике.\n",
     true},
    {"receive", runReceive, "receive ИМЯ ФАЙЛ [--json]",
     "Получает файл датчика (например table.bin) и сверяет его контрольную сумму.\n", true},
    {"restart", runRestart, "restart [--json]", "Перезагружает датчик.\n", true},
    {"calibrate", runCalibrate, "calibrate s|w [--points ФАЙЛ] [--send] [--cf КАТАЛОГ] [--json]",
     "Калибровка канала S или W датчика типа 1 по точкам, как в диалогах калибровки.\n"
     "  --points ФАЙЛ  точки: S - эталонный зазор (мм), Us (В); W - эталонное\n"
     "                 виброперемещение (мкм), Us (В), показание W (мкм); без --points\n"
     "                 точки берутся по Enter при текущих показаниях датчика\n"
     "  --cf КАТАЛОГ   куда записать файл коэффициентов (по умолчанию Data/<номер>/ sentune)\n"
     "  --send         отправить его в датчик как table.bin и проверить; тогда пишется\n"
     "                 протокол калибровки (JSON и PDF) в Data/<номер>/records/ sentune\n",
     true},
    {"verify", runVerify, "verify s|w [--points ФАЙЛ] [--json]",
     "Проверка после калибровки: показания канала S или W против эталонов добавляются\n"
     "в последний протокол калибровки этого канала, заключение пересчитывается.\n"
     "Только пока в датчике таблицы этого протокола.\n"
     "  --points ФАЙЛ  строки: эталон, показание (S - мм, W - мкм); без --points эталон\n"
     "                 вводится, а показание датчика берется по Enter\n",
     true},
    {"records", runRecords, "records [--number N] [--json]",
     "Протоколы калибровки датчика (по номеру N, иначе датчика по --port/--id/INI):\n"
     "номер, дата, что калибровали, заключение, файлы.\n",
     true},
};

// Shown at the end of both the overview and every command's help.
constexpr std::string_view kExitHelp =
    "Коды завершения: 0 выполнено, 1 ошибка в командной строке, 2 нет датчика или\n"
    "ответа, 3 датчик отказал (исключение Modbus), 4 значение вне границ, 5 другая\n"
    "ошибка связи или системы.\n";

// Lists only usage lines, then the target options and the exit codes once each.
void overview(std::ostream &out) {
  out << "Использование: qvzctl КОМАНДА [ПАРАМЕТРЫ]\n"
         "Датчики QVZ из терминала и из сценариев.\n\nКоманды:\n";
  for (const Command &c : kCommands)
    out << "  qvzctl " << c.usage << "\n";
  out << "\n"
      << kTargetHelp << "\n"
      << "--json: один документ JSON на стандартный вывод. Подробнее: qvzctl КОМАНДА --help,\n"
         "man qvzctl.\n\n"
      << kExitHelp;
}

// Usage, then the command's own help, then target options where they apply, then exit codes.
void commandHelp(std::ostream &out, const Command &c) {
  out << "Использование: qvzctl " << c.usage << "\n\n" << c.help;
  if (c.target) out << "\n" << kTargetHelp;
  out << "\n" << kExitHelp;
}

}  // namespace

// A parse error returns kUsage with a pointer to --help. With no command or "help", --version
// prints the version, and an operand naming a command shows that command's help, as in "qvzctl
// help scan". Otherwise the overview is printed.
int run(int argc, const char *const *argv, Console &console) {
  std::string error;
  const auto args = parseArgs(argc, argv, error);
  if (!args) {
    console.message(error + " (qvzctl --help)");
    return kUsage;
  }
  if (args->command.empty() || args->command == "help") {
    if (args->has("version")) {
      console.out << "qvzctl " << SENTUNE_VERSION << "\n";
      return kDone;
    }
    // An operand that names no command falls through to the overview without an error.
    const std::string topic = args->operands.empty() ? std::string() : args->operands[0];
    for (const Command &c : kCommands) {
      if (c.name == topic) {
        commandHelp(console.out, c);
        return kDone;
      }
    }
    // A bare invocation with no command and no --help writes the overview to stderr and returns
    // kUsage. Asking with "help" or --help writes it to stdout and returns kDone.
    if (args->command.empty() && !args->has("help")) {
      overview(console.err);
      return kUsage;
    }
    overview(console.out);
    return kDone;
  }
  for (const Command &c : kCommands) {
    if (c.name != args->command) continue;
    // --help after a command shows its help instead of running it.
    if (args->has("help")) {
      commandHelp(console.out, c);
      return kDone;
    }
    // The command's own return value becomes the exit code.
    return c.run(*args, console);
  }
  // Any other command name is a usage error.
  console.message("неизвестная команда " + args->command + " (qvzctl --help)");
  return kUsage;
}

}  // namespace cli
