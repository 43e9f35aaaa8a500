#ifndef SYSTEMTRANSLATION_H
#define SYSTEMTRANSLATION_H

class QLocale;

// Qt's own texts (dialog buttons, the file picker, input prompts) in the
// user's language, from the translations that come with Qt.
class SystemTranslation
{
public:
    // Installs qtbase_<locale>.qm on the application; false when Qt has none for the locale.
    static bool install(const QLocale &locale);
};

#endif // SYSTEMTRANSLATION_H
