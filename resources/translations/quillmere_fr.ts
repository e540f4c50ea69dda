<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>Language Sub-Menu</name>
    <message>
        <source>English</source>
        <comment>Name of the language sets in this translation file (in native language: do not translate, but put the name of the language; example: Français for french language).</comment>
        <translation>Français</translation>
    </message>
</context>
<context>
    <name>mainWindow</name>
    <message>
        <source>About %1</source>
        <comment>Main menu (About ApplicationName).</comment>
        <translation>À propos de %1</translation>
    </message>
    <message>
        <source>Statistics</source>
        <comment>Main menu.</comment>
        <translation>Statistiques</translation>
    </message>
    <message>
        <source>Restart</source>
        <comment>Main menu.</comment>
        <translation>Redémarrer</translation>
    </message>
    <message>
        <source>Stop</source>
        <comment>Main menu (Suspend).</comment>
        <translation>Arrêter</translation>
    </message>
    <message>
        <source>Power analysis</source>
        <comment>Analysis sub-menu title.</comment>
        <translation>Puissance d&apos;analyse</translation>
    </message>
    <message>
        <source>Maximum</source>
        <comment>Analysis sub-menu option.</comment>
        <translation>Maximum</translation>
    </message>
    <message>
        <source>Very high</source>
        <comment>Analysis sub-menu option.</comment>
        <translation>Très haute</translation>
    </message>
    <message>
        <source>High</source>
        <comment>Analysis sub-menu option.</comment>
        <translation>Haute</translation>
    </message>
    <message>
        <source>Average</source>
        <comment>Analysis sub-menu option.</comment>
        <translation>Moyenne</translation>
    </message>
    <message>
        <source>Low</source>
        <comment>Analysis sub-menu option.</comment>
        <translation>Basse</translation>
    </message>
    <message>
        <source>Very low</source>
        <comment>Analysis sub-menu option.</comment>
        <translation>Très basse</translation>
    </message>
    <message>
        <source>Minimum</source>
        <comment>Analysis sub-menu option.</comment>
        <translation>Minimum</translation>
    </message>
    <message>
        <source>Languages</source>
        <comment>Language sub-menu title.</comment>
        <translation>Langues</translation>
    </message>
    <message>
        <source>Configuration</source>
        <comment>Main menu (Options).</comment>
        <translation>Configuration</translation>
    </message>
    <message>
        <source>Help</source>
        <comment>Main menu.</comment>
        <translation>Aide</translation>
    </message>
    <message>
        <source>License</source>
        <comment>Main menu.</comment>
        <translation>Licence</translation>
    </message>
    <message>
        <source>Quit</source>
        <comment>Main menu (Exit).</comment>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>%1 v%2</source>
        <comment>ToolTip Message (main icon): ApplicationName vV.VV.</comment>
        <translation>%1 v%2</translation>
    </message>
    <message>
        <source>Initializing...</source>
        <comment>ToolTip Message (main icon): When software is starting.</comment>
        <translation>Initialisation...</translation>
    </message>
    <message>
        <source>%1 is paused.</source>
        <comment>ToolTip Message (main icon): When software is paused (ApplicationName is paused.).</comment>
        <translation>%1 est en pause.</translation>
    </message>
    <message>
        <source>Free memory: %1 KB</source>
        <comment>ToolTip Message (main icon): Specify the free memory (Free memory: FreeM KB).</comment>
        <translation>Mémoire disponible&#xa0;: %1 Ko</translation>
    </message>
    <message>
        <source>Free memory: %1 MB</source>
        <comment>ToolTip Message (main icon): Specify the free memory (Free memory: FreeM MB).</comment>
        <translation>Mémoire disponible&#xa0;: %1 Mo</translation>
    </message>
    <message>
        <source>Free memory: %1 GB</source>
        <comment>ToolTip Message (main icon): Specify the free memory (Free memory: FreeM GB).</comment>
        <translation>Mémoire disponible&#xa0;: %1 Go</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <comment>ToolTip Message (main icon): Power analysis: PowerOfAnalysis.</comment>
        <translation>%1&#xa0;: %2</translation>
    </message>
    <message>
        <source>%1: First run</source>
        <comment>First run help box: Title (Exit ApplicationName: First run)</comment>
        <translation>%1&#xa0;: Premier lancement</translation>
    </message>
    <message>
        <source>To access the %1 menu, right click on the program icon in the task bar.</source>
        <comment>First run help box: Main help (with ApplicationName).</comment>
        <translation>Pour accéder au menu de %1, faites un clic droit sur l&apos;icône du programme dans la zone de notification.</translation>
    </message>
    <message>
        <source>Do you want to open the configuration window now?</source>
        <comment>First run help box: Main question.</comment>
        <translation>Voulez-vous ouvrir la fenêtre de configuration maintenant&#xa0;?</translation>
    </message>
    <message numerus="yes">
        <source>%n temporary file(s) deleted.</source>
        <comment>Deletion temporary files information box.</comment>
        <translation>
            <numerusform>%n fichier temporaire supprimé.</numerusform>
            <numerusform>%n fichiers temporaires supprimés.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) deleted from recycle bin.</source>
        <comment>Trash information box.</comment>
        <translation>
            <numerusform>%n fichier supprimé de la corbeille.</numerusform>
            <numerusform>%n fichiers supprimés de la corbeille.</numerusform>
        </translation>
    </message>
    <message>
        <source>Exit %1</source>
        <comment>Quit question box: Title (Exit ApplicationName)</comment>
        <translation>Quitter %1</translation>
    </message>
    <message>
        <source>Are you sure to want to quit %1?</source>
        <comment>Quit question box: Main question (Are you sure to want to quit ApplicationName?).</comment>
        <translation>Voulez-vous vraiment quitter %1&#xa0;?</translation>
    </message>
    <message>
        <source>About %1</source>
        <comment>About window: Title (About ApplicationName)</comment>
        <translation>À propos de %1</translation>
    </message>
    <message>
        <source>%1 version %2</source>
        <comment>About window: ApplicationName Version V.VV.</comment>
        <translation>%1 version %2</translation>
    </message>
    <message>
        <source>Copyright %1 %2</source>
        <comment>About window: Maker&apos;s notice: %1 is the years, %2 the maker&apos;s name as a link to its web site; keep both markers.</comment>
        <translation>Copyright %1 %2</translation>
    </message>
    <message>
        <source>Support: &lt;a href=&quot;mailto:support@ostraven.example&quot;&gt;support@ostraven.example&lt;/a&gt;</source>
        <comment>About window: Support label, followed by a mail link to the support address; translate only the label and keep the link unchanged.</comment>
        <translation>Assistance&#xa0;: &lt;a href=&quot;mailto:support@ostraven.example&quot;&gt;support@ostraven.example&lt;/a&gt;</translation>
    </message>
    <message>
        <source>%1 is a small application that allows you to free unused memory to speed up other softwares.</source>
        <comment>About window: Little description of the software, with ApplicationName.</comment>
        <translation>%1 est une petite application qui libère la mémoire inutilisée pour accélérer les autres logiciels.</translation>
    </message>
    <message>
        <source>Incidentally, it can remove old temporary files and empty the recycle bin.</source>
        <comment>About window: Additionnal description of the software.</comment>
        <translation>Accessoirement, il peut supprimer les anciens fichiers temporaires et vider la corbeille.</translation>
    </message>
    <message>
        <source>%1: Error</source>
        <comment>ApplicationName: Error</comment>
        <translation>%1&#xa0;: Erreur</translation>
    </message>
    <message>
        <source>Unable to find the documentation file:</source>
        <comment>Error message: FileName</comment>
        <translation>Impossible de trouver le fichier de documentation&#xa0;:</translation>
    </message>
    <message>
        <source>Unable to find the license file:</source>
        <comment>Error message: FileName</comment>
        <translation>Impossible de trouver le fichier de licence&#xa0;:</translation>
    </message>
</context>
<context>
    <name>optionsWindow</name>
    <message>
        <source>%1: Configuration</source>
        <comment>Configuration window: title (ApplicationName: Configuration).</comment>
        <translation>%1&#xa0;: Configuration</translation>
    </message>
    <message>
        <source>Temporary files</source>
        <comment>Configuration window (Temporary files options): Title</comment>
        <translation>Fichiers temporaires</translation>
    </message>
    <message>
        <source>When starting, delete old temporary files from...</source>
        <comment>Configuration window (Temporary files options): check box - AT START, delete temporary files from...</comment>
        <translation>Au démarrage, supprimer les anciens fichiers temporaires dans...</translation>
    </message>
    <message>
        <source>Check this box to delete old temporary files at start of the software.</source>
        <comment>Configuration window (Temporary files options): Tool Tip of check box - AT START, delete temporary files from...</comment>
        <translation>Cochez cette case pour supprimer les anciens fichiers temporaires au démarrage du logiciel.</translation>
    </message>
    <message>
        <source>temporary directory.</source>
        <comment>Configuration window (Temporary files options): first check box - delete temporary files from...</comment>
        <translation>le dossier temporaire.</translation>
    </message>
    <message>
        <source>Check this box to delete old files in your temporary directory.</source>
        <comment>Configuration window (Temporary files options): Tool Tip of first check box - delete temporary files from...</comment>
        <translation>Cochez cette case pour supprimer les anciens fichiers de votre dossier temporaire.</translation>
    </message>
    <message>
        <source>temporary directories set in tmp/temp environment variables.</source>
        <comment>Configuration window (Temporary files options): second check box - delete temporary files from...</comment>
        <translation>les dossiers temporaires définis par les variables d&apos;environnement tmp/temp.</translation>
    </message>
    <message>
        <source>Check this box to delete old files in directories defined by tmp/temp environment variables.</source>
        <comment>Configuration window (Temporary files options): Tool Tip of second check box - delete temporary files from...</comment>
        <translation>Cochez cette case pour supprimer les anciens fichiers des dossiers définis par les variables d&apos;environnement tmp/temp.</translation>
    </message>
    <message>
        <source>tmp/temp directories of Windows directory (if exist).</source>
        <comment>Configuration window (Temporary files options): third check box - delete temporary files from...</comment>
        <translation>les dossiers tmp/temp du dossier système /var (s&apos;ils existent).</translation>
    </message>
    <message>
        <source>Check this box to delete old files in tmp/temp sub-directories of windows directory.</source>
        <comment>Configuration window (Temporary files options): Tool Tip of third check box - delete temporary files from...</comment>
        <translation>Cochez cette case pour supprimer les anciens fichiers des sous-dossiers tmp/temp du dossier système /var.</translation>
    </message>
    <message>
        <source>tmp/temp directories in root directory of each drive (if exist).</source>
        <comment>Configuration window (Temporary files options): fourth check box - delete temporary files from...</comment>
        <translation>les dossiers tmp/temp à la racine du système de fichiers (s&apos;ils existent).</translation>
    </message>
    <message>
        <source>Check this box to delete old files in tmp/temp directories in root directory of each drive.</source>
        <comment>Configuration window (Temporary files options): Tool Tip of fourth check box - delete temporary files from...</comment>
        <translation>Cochez cette case pour supprimer les anciens fichiers des dossiers tmp/temp à la racine du système de fichiers.</translation>
    </message>
    <message>
        <source>Don&apos;t delete temporary files newer than:</source>
        <comment>Configuration window (Temporary files options): option to not delete recent temporary file (value in hours).</comment>
        <translation>Ne pas supprimer les fichiers temporaires de moins de&#xa0;:</translation>
    </message>
    <message>
        <source>Enter how old must a temporary file be (in hours) to be deleted by software.</source>
        <comment>Configuration window (Temporary files options): Tool Tip of option to not delete recent temporary file (value in hours).</comment>
        <translation>Indiquez l&apos;âge minimal (en heures) d&apos;un fichier temporaire pour que le logiciel le supprime.</translation>
    </message>
    <message>
        <source> h</source>
        <comment>Configuration window (Temporary files options): Unit ot the value to not delete recent temporary file (hours).</comment>
        <translation> h</translation>
    </message>
    <message>
        <source>(Files used since start of Windows will never be deleted.)</source>
        <comment>Configuration window (Temporary files options): note about which temporary files will never be deleted.</comment>
        <translation>(Les fichiers utilisés depuis le démarrage du système ne seront jamais supprimés.)</translation>
    </message>
    <message>
        <source>Display balloon message when temporary files are deleted.</source>
        <comment>Configuration window (Temporary files options): Option to have a balloon message when temporary files are deleted.</comment>
        <translation>Afficher une bulle d&apos;information quand des fichiers temporaires sont supprimés.</translation>
    </message>
    <message>
        <source>Check this box if you want a balloon message above the system tray icon when temporary files are deleted.</source>
        <comment>Configuration window (Temporary files options): Tool Tip of Option to have a balloon message when temporary files are deleted</comment>
        <translation>Cochez cette case pour afficher une bulle d&apos;information au-dessus de l&apos;icône de la zone de notification quand des fichiers temporaires sont supprimés.</translation>
    </message>
    <message>
        <source>Delete &amp;temporary files now</source>
        <comment>Configuration window (Temporary files options): Push button to delete temporary files immediatly.</comment>
        <translation>Supprimer les fichiers &amp;temporaires maintenant</translation>
    </message>
    <message>
        <source>Recycle bin</source>
        <comment>Configuration window (Trash options): Title.</comment>
        <translation>Corbeille</translation>
    </message>
    <message>
        <source>When starting, empty the recycle bin.</source>
        <comment>Configuration window (Trash options): Check box to clean up Trash at start.</comment>
        <translation>Au démarrage, vider la corbeille.</translation>
    </message>
    <message>
        <source>Check this box to clean up recycle bin when starting the software.</source>
        <comment>Configuration window (Trash options): Tool Tip of check box to clean up Trash at start.</comment>
        <translation>Cochez cette case pour vider la corbeille au démarrage du logiciel.</translation>
    </message>
    <message>
        <source>Send sound when recycle bin is emptied.</source>
        <comment>Configuration window (Trash options): Option to have a sound when Trash is recycled.</comment>
        <translation>Jouer un son quand la corbeille est vidée.</translation>
    </message>
    <message>
        <source>Check this box if you want a sound when software clean up the recycle bin.</source>
        <comment>Configuration window (Trash options): Tool Tip of option to have a sound when Trash is recycled.</comment>
        <translation>Cochez cette case pour entendre un son quand le logiciel vide la corbeille.</translation>
    </message>
    <message>
        <source>Display balloon message when recycle bin is emptied.</source>
        <comment>Configuration window (Trash options): Option to have a balloon message when Trash is recycled.</comment>
        <translation>Afficher une bulle d&apos;information quand la corbeille est vidée.</translation>
    </message>
    <message>
        <source>Check this box if you want a message above the system tray icon when software empties the recycle bin.</source>
        <comment>Configuration window (Trash options): Tool Tip of option to have a balloon message when Trash is recycled.</comment>
        <translation>Cochez cette case pour afficher un message au-dessus de l&apos;icône de la zone de notification quand le logiciel vide la corbeille.</translation>
    </message>
    <message>
        <source>&amp;Empty recycle bin now</source>
        <comment>Configuration window (Trash options): Push button to reclycle Trash immediatly.</comment>
        <translation>&amp;Vider la corbeille maintenant</translation>
    </message>
    <message>
        <source>Other options</source>
        <comment>Configuration window (Other options): Title</comment>
        <translation>Autres options</translation>
    </message>
    <message>
        <source>Start %1 with Windows.</source>
        <comment>Configuration window (Other options): Check box to know if software must run when Windows starts (Start ApplicationName with Windows.).</comment>
        <translation>Lancer %1 à l&apos;ouverture de la session.</translation>
    </message>
    <message>
        <source>Allow you to configure Windows to run %1 when Windows starts.</source>
        <comment>Configuration window (Other options): Tool tip of check box to know if software must run when Windows starts (Configure Windows to run ApplicationName when Windows starts.).</comment>
        <translation>Permet de configurer la session pour lancer %1 à son ouverture.</translation>
    </message>
    <message>
        <source>&amp;Default values</source>
        <comment>Configuration window (push buttons)</comment>
        <translation>Valeurs par &amp;défaut</translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <comment>Configuration window (push buttons)</comment>
        <translation>&amp;Ok</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <comment>Configuration window (push buttons)</comment>
        <translation>&amp;Annuler</translation>
    </message>
    <message>
        <source>No temporary files to delete.</source>
        <comment>Deletion temporary files information box: Push button pressed, and no files to delete.</comment>
        <translation>Aucun fichier temporaire à supprimer.</translation>
    </message>
    <message numerus="yes">
        <source>%n temporary file(s) deleted.</source>
        <comment>Deletion temporary files information box.</comment>
        <translation>
            <numerusform>%n fichier temporaire supprimé.</numerusform>
            <numerusform>%n fichiers temporaires supprimés.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) deleted from recycle bin.</source>
        <comment>Trash information box.</comment>
        <translation>
            <numerusform>%n fichier supprimé de la corbeille.</numerusform>
            <numerusform>%n fichiers supprimés de la corbeille.</numerusform>
        </translation>
    </message>
    <message>
        <source>Unable to configure %1 to start with Windows.</source>
        <comment>Configuration window (Other options): Start with Windows (error): message when software can not write in Windows register to add itself in the &apos;run&apos; section (Unable to configure ApplicationName to start with Windows.).</comment>
        <translation>Impossible de configurer %1 pour qu&apos;il se lance à l&apos;ouverture de la session.</translation>
    </message>
</context>
<context>
    <name>statsWindow</name>
    <message>
        <source>%1: Statistics</source>
        <comment>Stats window: Title (ApplicationName: Statistics).</comment>
        <translation>%1&#xa0;: Statistiques</translation>
    </message>
    <message>
        <source>Memory</source>
        <comment>Stats window: Title of Memory part.</comment>
        <translation>Mémoire</translation>
    </message>
    <message>
        <source>Physical memory used by Windows. It can be different from physical memory of computer.</source>
        <comment>Stats window: text of tool tip for physical memory.</comment>
        <translation>Mémoire physique gérée par le système. Elle peut différer de la mémoire physique de l&apos;ordinateur.</translation>
    </message>
    <message>
        <source>Freed memory (session):</source>
        <comment>Stats window: text for freed memory in the session.</comment>
        <translation>Mémoire libérée (session)&#xa0;:</translation>
    </message>
    <message>
        <source>Total memory freed since starting the software.</source>
        <comment>Stats window: text of tool tip for freed memory in the session.</comment>
        <translation>Total de la mémoire libérée depuis le démarrage du logiciel.</translation>
    </message>
    <message>
        <source>Freed memory (in total):</source>
        <comment>Stats window: text for freed memory since installation of software.</comment>
        <translation>Mémoire libérée (au total)&#xa0;:</translation>
    </message>
    <message>
        <source>Total memory freed since installing the software.</source>
        <comment>Stats window: text of tool tip for freed memory since installing the software.</comment>
        <translation>Total de la mémoire libérée depuis l&apos;installation du logiciel.</translation>
    </message>
    <message>
        <source>Temporary files</source>
        <comment>Stats window: Title of Temporary files part.</comment>
        <translation>Fichiers temporaires</translation>
    </message>
    <message>
        <source>Session:</source>
        <comment>Stats window: text.</comment>
        <translation>Session&#xa0;:</translation>
    </message>
    <message>
        <source>Information about deleted temporary files since starting the software.</source>
        <comment>Stats window: text of tool tip.</comment>
        <translation>Fichiers temporaires supprimés depuis le démarrage du logiciel.</translation>
    </message>
    <message>
        <source>In total:</source>
        <comment>Stats window: text.</comment>
        <translation>Au total&#xa0;:</translation>
    </message>
    <message>
        <source>Information about deleted temporary files since installing the software.</source>
        <comment>Stats window: text of tool tip.</comment>
        <translation>Fichiers temporaires supprimés depuis l&apos;installation du logiciel.</translation>
    </message>
    <message>
        <source>Recycle bin</source>
        <comment>Stats window: Title of Trash part</comment>
        <translation>Corbeille</translation>
    </message>
    <message>
        <source>Information about deleted files from recycle bin since starting the software.</source>
        <comment>Stats window: text of tool tip.</comment>
        <translation>Fichiers supprimés de la corbeille depuis le démarrage du logiciel.</translation>
    </message>
    <message>
        <source>Information about deleted files from recycle bin since installing the software.</source>
        <comment>Stats window: text of tool tip.</comment>
        <translation>Fichiers supprimés de la corbeille depuis l&apos;installation du logiciel.</translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <comment>Stats window: text of push button.</comment>
        <translation>&amp;Ok</translation>
    </message>
    <message>
        <source>%1/%2 KB</source>
        <comment>Stats window: available/total memory (xxx/yyy KB).</comment>
        <translation>%1/%2 Ko</translation>
    </message>
    <message>
        <source>%1/%2 MB</source>
        <comment>Stats window: available/total memory (xxx/yyy MB).</comment>
        <translation>%1/%2 Mo</translation>
    </message>
    <message>
        <source>%1/%2 GB</source>
        <comment>Stats window: available/total memory (xxx/yyy GB).</comment>
        <translation>%1/%2 Go</translation>
    </message>
    <message>
        <source>Free memory (%1%):</source>
        <comment>Stats window: text for physical memory (+ percent).</comment>
        <translation>Mémoire disponible (%1%)&#xa0;:</translation>
    </message>
    <message>
        <source>no files deleted</source>
        <comment>Stats window: text.</comment>
        <translation>aucun fichier supprimé</translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) deleted for</source>
        <comment>Stats window: text.</comment>
        <translation>
            <numerusform>%n fichier supprimé pour</numerusform>
            <numerusform>%n fichiers supprimés pour</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 files deleted for</source>
        <comment>Stats window: text.</comment>
        <translation>%1 fichiers supprimés pour</translation>
    </message>
    <message numerus="yes">
        <source>%n byte(s)</source>
        <translation>
            <numerusform>%n octet</numerusform>
            <numerusform>%n octets</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 KB</source>
        <translation>%1 Ko</translation>
    </message>
    <message>
        <source>%1 MB</source>
        <translation>%1 Mo</translation>
    </message>
    <message>
        <source>%1 GB</source>
        <translation>%1 Go</translation>
    </message>
    <message>
        <source>%1 TB</source>
        <translation>%1 To</translation>
    </message>
</context>
</TS>
