/*
 * Lists the units found on the chosen transports. The output is either one compact JSON array of
 * transport, serial and address objects, or one aligned text line per unit.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

#include "commands.h"
#include "unit_listing.h"

ExitStatus ListCommand(std::uint32_t transports, bool json) {
  const std::vector<ListedUnit> units = ListUnits(transports);
  if (json) {
    QJsonArray array;
    for (const ListedUnit &unit : units) {
      QJsonObject object;
      object["transport"] = QString::fromUtf8(unit.transportName().data(),
                                              static_cast<qsizetype>(unit.transportName().size()));
      object["serial"] = QString::fromStdString(unit.serial);
      object["address"] =
          unit.address.empty() ? QJsonValue() : QJsonValue(QString::fromStdString(unit.address));
      array.append(object);
    }
    std::printf("%s\n", QJsonDocument(array).toJson(QJsonDocument::Compact).constData());
  } else {
    for (const ListedUnit &unit : units)
      std::printf("%-9s %-10s %s\n", std::string(unit.transportName()).c_str(), unit.serial.c_str(),
                  unit.address.c_str());
    // The notice goes to standard error, so standard output stays empty when nothing is found; the
    // exit status is still success.
    if (units.empty()) std::fprintf(stderr, "qm207: no free unit found\n");
  }
  return ExitSuccess;
}
