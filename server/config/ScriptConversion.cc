/*
 * Three independent helpers for configuration text: a style sheet transformation between files, a
 * line-wise clean-up of script text, and a check that bytes parse as XML. The two XML helpers
 * start their libraries for the call and shut them down before returning, with flags recording
 * what did start. Exceptions raised while transforming or parsing become a false result with a
 * reason.
 */
#include "server/config/ScriptConversion.h"

#include <xalanc/Include/PlatformDefinitions.hpp>
#include <xalanc/XalanTransformer/XalanTransformer.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include <memory>

bool TransformWithStyleSheet(const std::string& xmlPath, const std::string& styleSheetPath,
                             const std::string& outputPath, std::string& why) {
    using xalanc::XalanTransformer;
    using xercesc::XMLPlatformUtils;
    bool ok = false;
    bool xercesUp = false;
    bool xalanUp = false;
    try {
        XMLPlatformUtils::Initialize();
        xercesUp = true;
        XalanTransformer::initialize();
        xalanUp = true;
        {
            // The inner block destroys the transformer before the libraries it depends on are
            // terminated below.
            XalanTransformer transformer;
            const int status = transformer.transform(xmlPath.c_str(), styleSheetPath.c_str(), outputPath.c_str());
            ok = status == 0;
            if (!ok) why = transformer.getLastError();
        }
    } catch (const std::exception& e) {
        ok = false;
        why = e.what();
    } catch (...) {
        ok = false;
        why = "the transformation threw";
    }
    try {
        // Shut down in reverse order of start-up, and only what was started; the ICU clean-up
        // follows both.
        if (xalanUp) XalanTransformer::terminate();
        if (xercesUp) XMLPlatformUtils::Terminate();
        XalanTransformer::ICUCleanUp();
    } catch (...) {
        ok = false;
    }
    return ok;
}

std::string CleanScript(const std::string& raw, std::vector<std::string>& warnings) {
    std::string kept;
    size_t at = 0;
    while (at < raw.size()) {
        size_t end = raw.find('\n', at);
        const bool lastLine = end == std::string::npos;
        if (lastLine) end = raw.size();
        std::string line = raw.substr(at, end - at);
        // For a last line without a line feed this lands past the end and stops the loop. Thus
        // "a\nb" gives two lines, and a final line feed adds no empty third one.
        at = end + 1;
        // Otherwise input that already ends in CR LF would come out with two carriage returns.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find("<?xml") != std::string::npos) continue;
        // The cut counts from the start of the line, wherever the marker stands: "#WARNING low"
        // gives " low". The line itself also stays in the script.
        if (line.find("#WARNING") != std::string::npos) warnings.push_back(line.size() > 8 ? line.substr(8) : "");
        kept += line;
        kept += "\r\n";
    }
    return kept;
}

namespace {

// Stops the parse at the first error of any kind and keeps its reason.
class CFirstError : public xercesc::HandlerBase {
public:
    void warning(const xercesc::SAXParseException&) override {}
    void error(const xercesc::SAXParseException& e) override { Keep(e); }
    void fatalError(const xercesc::SAXParseException& e) override { Keep(e); }

    bool failed = false;
    std::string why;

private:
    void Keep(const xercesc::SAXParseException& e) {
        if (!failed) {
            // The transcoded text is allocated by Xerces and has to be released through it.
            char* text = xercesc::XMLString::transcode(e.getMessage());
            why = "line " + std::to_string(e.getLineNumber()) + ": " + (text ? text : "");
            xercesc::XMLString::release(&text);
        }
        // Set before the throw, because the caller swallows the exception and judges by this flag.
        failed = true;
        throw e;
    }
};

} // namespace

bool IsWellFormedXml(const std::string& bytes, std::string& why) {
    using xercesc::XMLPlatformUtils;
    bool ok = false;
    bool xercesUp = false;
    try {
        XMLPlatformUtils::Initialize();
        xercesUp = true;
        {
            // Parser, handler and source live in this block so that they are gone before Terminate
            // runs.
            xercesc::SAXParser parser;
            parser.setValidationScheme(xercesc::SAXParser::Val_Never);
            parser.setDoNamespaces(false);
            parser.setLoadExternalDTD(false);
            CFirstError errors;
            parser.setErrorHandler(&errors);
            // Reads the caller's bytes in place; the last argument only names the source.
            xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(),
                                              "configuration");
            try {
                parser.parse(source);
            } catch (const xercesc::SAXParseException&) {
            }
            // The swallowed exception leaves its trace in the handler; the parser's own count
            // covers errors without a kept reason.
            ok = !errors.failed && parser.getErrorCount() == 0;
            if (!ok) why = errors.why.empty() ? "not well-formed" : errors.why;
        }
    } catch (...) {
        ok = false;
        why = "the parser threw";
    }
    if (xercesUp) XMLPlatformUtils::Terminate();
    return ok;
}
