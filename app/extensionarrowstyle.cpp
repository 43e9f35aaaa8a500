/*
 * Intercepts icon requests for the two extension arrows, wraps the base style's pixmap as the
 * icon, and forwards other requests to QProxyStyle.
 */
#include "extensionarrowstyle.h"

QIcon ExtensionArrowStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option,
                                        const QWidget *widget) const
{
    if (standardIcon == SP_ToolBarHorizontalExtensionButton
        || standardIcon == SP_ToolBarVerticalExtensionButton) {
        const QPixmap arrow = baseStyle()->standardPixmap(standardIcon, option, widget);
        // A null pixmap falls through to the ordinary lookup below, so an empty icon never hides
        // one the style could supply.
        if (!arrow.isNull())
            return QIcon(arrow);
    }
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}
