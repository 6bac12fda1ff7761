/*
 * Asks for the six model parameters on the console, then hands over to orbit2, which asks for the
 * start point and the window. The parameters are globals that fktX and fktY read at every step, so
 * they must be set before that call.
 */
#include <cstdio>

#include "orbit/orbit.h"
#include "platform/platform.h"
#include "population.h"

int main()
{
    clrscr();
    printf("Populationsdynamik\n\n");
    printf("Systemgleichungen:\n");
    printf("dx/dt = a*x*(1 - c*x - e*y)\n");
    printf("dy/dt = b*y*(1 - d*y - f*x)\n\n");
    printf("Systemmatrix (Jacobi-Matrix):\n");
    printf("| a*(1 - 2*c*x - e*y)         -a*e*x        |\n");
    printf("|       -b*f*y          b*(1 - 2*d*y - f*x) |\n\n");
    printf("Vorzeichenkombinationen:\n");
    printf(" a b c d e f    Modell\n");
    printf("----------------------------------------------------------------\n");
    printf(" + - 0 0 + +    einfaches Raubtier-Beute-Modell (Lotka-Volterra)\n");
    printf(" + - + 0 + +    verbessertes Raubtier-Beute-Modell\n");
    printf(" + + + + - -    Symbiose\n");
    printf(" + + + + + +    Wettbewerb, allgemein\n");
    printf(" + + + + + +    c=f,d=e; Wettbewerb um identische Ressourcen\n\n");

    printf("Erster Parameter (a): ");
    // Text that doesn't convert stays in the input: after 1,5 a is 1, and the comma stops the
    // later entries, leaving b to f at 0.0.
    scanf("%lf", &a);
    printf("Zweiter Parameter (b): ");
    scanf("%lf", &b);
    printf("Dritter Parameter (c): ");
    scanf("%lf", &c);
    printf("Vierter Parameter (d): ");
    scanf("%lf", &d);
    printf("Fünfter Parameter (e): ");
    scanf("%lf", &e);
    printf("Sechster Parameter (f): ");
    scanf("%lf", &f);

    orbit2(1);
}
