// The public NHTSA services as the program uses them: vPIC's VIN decoding and
// the NHTSA API's recalls, manufacturer communications and their documents.
// Replies follow the real services' shapes: vPIC answers every VIN with one
// flat result whose values are texts (empty or "Not Applicable" when unknown),
// the API wraps its lists in "results" with a count and a message.

#include "local_backend.h"

#include <algorithm>
#include <cctype>

namespace qem_backend {

namespace {

// Serves vehicle data over four open routes and supplies the sample cars behind them. Each handler
// takes a key from the request, looks it up in State::vehicles and wraps the entry in its
// service's reply. Something not found still gets status 200, with an empty list or, for a VIN, a
// result holding error texts. Recalls and bulletins share a key of make, model and year, so stored
// keys must use the same upper-case form. Bulletin lists carry no documents; these are stored by
// id and have their own route.
std::string upper(std::string text) {
    // The lambda takes unsigned char because std::toupper is undefined for negative values, which
    // a plain char can hold for bytes outside ASCII.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// Makes the key of the recalls and vehicles maps, so that the case used in a request does not
// matter: make "Chevrolet", model "Silverado 1500" and modelYear "2016" give "CHEVROLET|SILVERADO
// 1500|2016". An entry stored under a key with lower-case letters would never be found.
std::string vehicleKey(const Call& call) {
    return upper(call.param("make")) + "|" + upper(call.param("model")) + "|" +
           upper(call.param("modelYear"));
}

const char* kVpicMessage = "Results returned successfully. NOTE: Any missing decoded values should be "
                           "interpreted as NHTSA does not have data on the specific variable. Missing value "
                           "should NOT be interpreted as an indication that a feature or technology is "
                           "unavailable for a vehicle.";

// What vPIC answers for a VIN it cannot place: every variable empty, the
// reasons in ErrorCode and ErrorText.
json unknownVin(const std::string& vin) {
    // The failure shows only in ErrorCode, a text that can hold several codes separated by commas,
    // since the HTTP status stays 200. Some keys of the sample cars, such as EngineHP and
    // DriveType, are absent here rather than empty. The VIN is echoed as it was asked for.
    return {{"ABS", ""},
            {"BodyClass", ""},
            {"DisplacementL", ""},
            {"EngineCylinders", ""},
            {"ErrorCode", "1,7,400"},
            {"ErrorText", "1 - Check Digit (9th position) does not calculate properly; 7 - Manufacturer is "
                          "not registered with NHTSA for sale or importation in the U.S. for use on U.S "
                          "roads; Please contact the manufacturer directly for more information; 400 - "
                          "Invalid Characters Present"},
            {"FuelTypePrimary", ""},
            {"Make", ""},
            {"Manufacturer", ""},
            {"Model", ""},
            {"ModelYear", ""},
            {"Series", ""},
            {"Trim", ""},
            {"VIN", vin}};
}

// The key names are parameters because the services differ in case: the recalls route passes
// "Count" and "Message", the other two "count" and "message". The list is always under "results".
json listReply(const char* countKey, const char* messageKey, json results) {
    // Read before the list is moved into the reply. As results is a parameter taken by value, the
    // move empties a copy and the backend's stored list stays whole for the next request.
    const std::size_t count = results.size();
    return {
        {countKey, count}, {messageKey, "Results returned successfully"}, {"results", std::move(results)}};
}

} // namespace

void addVehicleServiceRoutes(LocalBackend& backend) {
    backend.addRoute(
        "GET", "/api/vehicles/DecodeVinValues/(.*)", Access::open, [](const Call& call, State& state) {
            // The VIN is looked up exactly as captured, without the upper-casing that vehicleKey
            // does, so a lower-case VIN misses an entry stored in capitals.
            const std::string vin = call.captures.at(0);
            if (call.param("format") != "json")
                return Reply{200, "<Response><Count>1</Count></Response>", "application/xml"};
            const auto found = state.vehicles.vins.find(vin);
            // Starts from the answer for an unknown VIN, which the lookup below replaces when it
            // finds an entry.
            json results = json::array({unknownVin(vin)});
            // A stored object becomes a list of one, while a stored array is taken as the whole
            // list. An entry of json::array() therefore gives Count 0 and no results, which
            // differs from an absent VIN with Count 1 and error texts.
            if (found != state.vehicles.vins.end())
                results = found->second.is_array() ? found->second : json::array({found->second});
            return Reply::json(200, {{"Count", results.size()},
                                     {"Message", kVpicMessage},
                                     {"SearchCriteria", "VIN(s): " + vin},
                                     {"Results", results}});
        });
    // A car with no recalls stored gets Count 0 and an empty list, so a client cannot tell an
    // unknown car from one without recalls.
    backend.addRoute("GET", "/recalls/recallsByVehicle", Access::open, [](const Call& call, State& state) {
        const auto found = state.vehicles.recalls.find(vehicleKey(call));
        return Reply::json(200,
                           listReply("Count", "Message",
                                     found == state.vehicles.recalls.end() ? json::array() : found->second));
    });
    backend.addRoute("GET", "/vehicles/byYmmt", Access::open, [](const Call& call, State& state) {
        // Only this issue type is served; any other value of data is answered with 400 before the
        // car is looked up.
        if (call.param("data") != "manufacturerCommunications")
            return Reply::json(400, {{"message", "data must name the issue types"}});
        const auto found = state.vehicles.vehicles.find(vehicleKey(call));
        return Reply::json(200,
                           listReply("count", "message",
                                     found == state.vehicles.vehicles.end() ? json::array() : found->second));
    });
    backend.addRoute("GET", "/safetyIssues/byNhtsaId", Access::open, [](const Call& call, State& state) {
        long long id = 0;
        try {
            // std::stoll throws for text without a leading number and for one too large for long
            // long. Both exceptions derive from std::exception, so either case becomes a 400 here
            // and does not leave the handler.
            id = std::stoll(call.param("nhtsaId"));
        } catch (const std::exception&) {
            return Reply::json(400, {{"message", "nhtsaId must be a number"}});
        }
        const auto found = state.vehicles.documents.find(id);
        return Reply::json(
            200, listReply("count", "message",
                           found == state.vehicles.documents.end() ? json::array() : found->second));
    });
}

namespace {

// Builds one bulletin as it stands in a car's "manufacturerCommunications" list. The id appears
// both as "id" and as "nhtsaIdNumber", and the same number is the key under which its documents
// are stored. An empty date is passed on as an empty text.
json communication(long long id, const std::string& number, const std::string& date,
                   const std::string& subject, const std::string& summary,
                   const std::vector<std::string>& components) {
    json names = json::array();
    // Each component becomes an object whose name and description are the same text, with 0 as the
    // id throughout, so components can be told apart only by name.
    for (const std::string& name : components)
        names.push_back({{"id", 0}, {"name", name}, {"description", name}});
    return {{"id", id},
            {"manufacturerCommunicationNumber", number},
            {"nhtsaIdNumber", id},
            {"communicationDate", date},
            {"subject", subject},
            {"summary", summary},
            {"components", names},
            {"associatedDocuments", json::array()}};
}

// Builds the whole "results" list for one bulletin: one element holding one communication with one
// document. For id 10158873 and year 2018 the file is "MC-10158873-0001.pdf", the document id
// 101588730, and the URL has 2018 as its folder.
json documentsOf(long long id, int year) {
    const std::string file = "MC-" + std::to_string(id) + "-0001.pdf";
    return json::array(
        {{{"manufacturerCommunications",
           json::array({{{"nhtsaIdNumber", id},
                         {"associatedDocuments",
                          json::array({{{"id", id * 10},
                                        {"fileName", file},
                                        {"fileSize", 184233},
                                        {"summary", "Manufacturer communication"},
                                        {"url", "https://static.nhtsa.gov/odi/tsbs/" + std::to_string(year) +
                                                    "/" + file}}})}}})}}});
}

} // namespace

// Assigns by key, so loading again replaces the sample entries instead of duplicating them, and
// other entries are left alone. The caller must hold the backend's lock, as main does through
// withState.
void loadVehicleSamples(VehicleServices& services) {
    // Numbers are texts here too, such as "5.3" and "8". Unknown values come as "" or "Not
    // Applicable", and Series "1500 " ends in a blank, so a reader has to trim and to treat both
    // forms as missing.
    services.vins["1QEME85DEMO000085"] = {
        {"ABS", "Standard"},
        {"BodyClass", "Pickup"},
        {"DisplacementCC", "5300.0"},
        {"DisplacementL", "5.3"},
        {"DriveType", "4WD/4-Wheel Drive/4x4"},
        {"ElectrificationLevel", ""},
        {"EngineConfiguration", "V-Shaped"},
        {"EngineCylinders", "8"},
        {"EngineHP", "355"},
        {"EngineModel", "L83 - EcoTec3 FlexFuel"},
        {"ErrorCode", "0"},
        {"ErrorText", "0 - VIN decoded clean. Check Digit (9th position) is correct"},
        {"FuelTypePrimary", "Gasoline"},
        {"FuelTypeSecondary", "Ethanol (E85)"},
        {"Make", "CHEVROLET"},
        {"Manufacturer", "GENERAL MOTORS LLC"},
        {"Model", "Silverado 1500"},
        {"ModelYear", "2016"},
        {"PlantCity", "FORT WAYNE"},
        {"PlantCountry", "UNITED STATES (USA)"},
        {"Series", "1500 "},
        {"TransmissionSpeeds", "6"},
        {"TransmissionStyle", "Automatic"},
        {"Trim", "LT"},
        {"Turbo", "Not Applicable"},
        {"VIN", "1QEME85DEMO000085"}};
    // The car of the simulator's flex-fuel scenarios.
    services.vins["1G1ZC5EU7CF214386"] = {
        {"ABS", ""},
        {"BodyClass", "Sedan/Saloon"},
        {"DisplacementCC", "2400.0"},
        {"DisplacementL", "2.4"},
        {"DriveType", "FWD/Front-Wheel Drive"},
        {"ElectrificationLevel", ""},
        {"EngineConfiguration", "In-Line"},
        {"EngineCylinders", "4"},
        {"EngineHP", "169"},
        {"EngineModel", "LAF"},
        {"ErrorCode", "0"},
        {"ErrorText", "0 - VIN decoded clean. Check Digit (9th position) is correct"},
        {"FuelTypePrimary", "Gasoline"},
        {"FuelTypeSecondary", "Ethanol (E85)"},
        {"Make", "CHEVROLET"},
        {"Manufacturer", "GENERAL MOTORS LLC"},
        {"Model", "Malibu"},
        {"ModelYear", "2012"},
        {"PlantCity", "KANSAS CITY"},
        {"PlantCountry", "UNITED STATES (USA)"},
        {"Series", "1LT"},
        {"TransmissionSpeeds", "6"},
        {"TransmissionStyle", "Automatic"},
        {"Trim", "LT "},
        {"Turbo", "Not Applicable"},
        {"VIN", "1G1ZC5EU7CF214386"}};
    // The key is in capitals although the decoded Model is "Silverado 1500", because vehicleKey
    // raises the request's values. Dates here are day first, as "24/03/2017" shows, unlike the ISO
    // form of the bulletins. The 2012 Malibu has no entry, so its recalls come back empty.
    services.recalls["CHEVROLET|SILVERADO 1500|2016"] = json::array(
        {{{"Manufacturer", "General Motors LLC"},
          {"NHTSACampaignNumber", "16V502000"},
          {"parkIt", false},
          {"parkOutSide", false},
          {"ReportReceivedDate", "11/07/2016"},
          {"Component", "AIR BAGS"},
          {"Summary", "General Motors LLC (GM) is recalling certain 2014-2017 Chevrolet Silverado 1500 "
                      "vehicles. In certain rare circumstances the sensing and diagnostic module may go into "
                      "diagnostic mode, preventing the frontal airbags from deploying in a crash."},
          {"Consequence", "If the airbags do not deploy in a crash, the risk of injury increases."},
          {"Remedy", "GM will notify owners, and dealers will update the sensing and diagnostic module "
                     "software, free of charge."},
          {"Notes", "Owners may also contact the NHTSA Vehicle Safety Hotline."},
          {"ModelYear", "2016"},
          {"Make", "CHEVROLET"},
          {"Model", "SILVERADO 1500"}},
         {{"Manufacturer", "General Motors LLC"},
          {"NHTSACampaignNumber", "17V197000"},
          {"parkIt", false},
          {"parkOutSide", false},
          {"ReportReceivedDate", "24/03/2017"},
          {"Component", "FUEL SYSTEM, GASOLINE:DELIVERY:FUEL PUMP"},
          {"Summary", "The fuel pump flow control module may fail, causing the engine to stall without "
                      "warning."},
          {"Consequence", "An engine stall increases the risk of a crash."},
          {"Remedy", "Dealers will replace the fuel pump flow control module, free of charge."},
          {"Notes", ""},
          {"ModelYear", "2016"},
          {"Make", "CHEVROLET"},
          {"Model", "SILVERADO 1500"}}});
    // One result for the car, with its bulletins under "safetyIssues" and the other issue lists
    // empty. Trouble codes occur only inside the summary texts, and "p0307" stands in lower case
    // beside "P0308", so a search that minds case would miss it. The last bulletin has no date.
    services.vehicles["CHEVROLET|SILVERADO 1500|2016"] = json::array(
        {{{"modelYear", "2016"},
          {"make", "CHEVROLET"},
          {"model", "SILVERADO 1500"},
          {"safetyIssues",
           {{"complaints", json::array()},
            {"recalls", json::array()},
            {"investigations", json::array()},
            {"manufacturerCommunications",
             json::array(
                 {communication(
                      10158873, "18-NA-116", "2018-05-02T00:00:00Z",
                      "Lean condition codes on flex-fuel engines",
                      "Some 2014-2018 vehicles with 5.3L flex-fuel engines may set DTC P0171 or P0174 "
                      "with a lean condition after refuelling with E85. Reprogram the ECM.",
                      {"ENGINE", "FUEL SYSTEM, OTHER"}),
                  communication(10170121, "19-NA-031", "2019-02-14T00:00:00Z", "Misfire at idle",
                                "Intermittent misfire at idle, DTC P0300 and cylinder codes p0307 or P0308 "
                                "may set. Inspect the valve lifters before replacing ignition parts.",
                                {"ENGINE"}),
                  communication(10092455, "16-NA-238", "2016-09-30T00:00:00Z", "Transmission shift quality",
                                "Harsh 3-4 upshift on 6L80 transmissions. Perform the fast learn procedure.",
                                {"POWER TRAIN"}),
                  communication(10050712, "PIT5432", "", "Radio static",
                                "Static from the rear speakers with the engine running.",
                                {"ELECTRICAL SYSTEM"})})}}}}});
    // Each key must equal the id given to communication() above, and the year matches that
    // bulletin's date. Bulletin 10050712 has no entry, so asking for its documents gives count 0
    // and an empty list.
    services.documents[10158873] = documentsOf(10158873, 2018);
    services.documents[10170121] = documentsOf(10170121, 2019);
    services.documents[10092455] = documentsOf(10092455, 2016);
}

} // namespace qem_backend
