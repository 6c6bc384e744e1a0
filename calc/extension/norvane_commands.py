# The Norvane menu and toolbar in Calc: every entry dispatches
# "service:org.norvane.calc.Commands?COMMAND", which lands in trigger().
import unohelper
from com.sun.star.task import XJobExecutor

IMPLEMENTATION = "org.norvane.calc.CommandsImpl"
SERVICE = "org.norvane.calc.Commands"


class Commands(unohelper.Base, XJobExecutor):
    def __init__(self, ctx):
        self.ctx = ctx

    def trigger(self, command):
        # Imported here so that a fault in the extension's modules shows up
        # when a command runs, not as a service the office cannot create.
        from norvane_calc import commands
        commands.run(self.ctx, command)


g_ImplementationHelper = unohelper.ImplementationHelper()
g_ImplementationHelper.addImplementation(Commands, IMPLEMENTATION, (SERVICE,))
